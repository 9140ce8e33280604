"""A raw TCP echo server (component tcp-echo): the reference peer for benchmarks."""
from . import listen


class TcpEcho:
    family = "tcp-echo"

    def __init__(self, name, kind):
        self.name = name
        self.kind = kind
        self.port = None
        self.connections_total = 0
        self._servers = []
        self._writers = set()

    async def start(self, want_ipv6=True):
        self.port, self._servers = await listen.serve(self._on_client, want_ipv6)

    async def stop(self):
        for s in self._servers:
            s.close()
        for w in list(self._writers):
            w.transport.abort()

    def reset(self):
        self.connections_total = 0

    async def _on_client(self, reader, writer):
        self.connections_total += 1
        self._writers.add(writer)
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            self._writers.discard(writer)
            writer.close()
