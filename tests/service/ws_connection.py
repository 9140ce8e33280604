"""One accepted signalling connection: its socket, its upgrade request and its state."""
import asyncio
import json
import socket
import struct

from . import wsframes

# How long a close handshake the server started may wait for the client's close frame.
kCloseWaitS = 2.0


def compact(obj):
    return json.dumps(obj, separators=(",", ":"), ensure_ascii=False)


class WsConnection:
    def __init__(self, conn_id, reader, writer):
        self.id = conn_id
        self.reader = reader
        self.writer = writer
        self.request = None  # the parsed upgrade request
        self.state = "tcp"  # tcp -> request -> open (or handshake_failed) -> closed
        self.close_sent = False
        peer = writer.get_extra_info("peername")
        self.peer = "%s:%d" % (peer[0], peer[1]) if peer else ""

    def describe(self):
        out = {"conn": self.id, "state": self.state, "peer": self.peer}
        if self.request is not None:
            out.update({k: self.request[k] for k in ("target", "path", "query", "params", "headers")})
        return out

    @property
    def is_open(self):
        return self.state == "open" and not self.writer.is_closing()

    def write(self, data):
        if not self.writer.is_closing():
            self.writer.write(data)

    def send_text(self, text):
        self.write(wsframes.encode(wsframes.OP_TEXT, text))

    def send_json(self, obj):
        self.send_text(compact(obj))

    def send_text_bytes(self, data):
        """A text frame of these bytes as they are (invalid UTF-8 included)."""
        self.write(wsframes.encode(wsframes.OP_TEXT, bytes(data)))

    def send_close(self, code=1000, reason=""):
        if self.close_sent:
            return
        self.close_sent = True
        self.write(wsframes.encode(wsframes.OP_CLOSE, wsframes.close_payload(code, reason)))
        asyncio.get_running_loop().call_later(kCloseWaitS, self.abort)

    def close(self):
        """Ends the TCP connection (FIN after the pending bytes)."""
        if not self.writer.is_closing():
            self.writer.close()

    def abort(self):
        if not self.writer.is_closing():
            self.writer.transport.abort()

    def reset(self):
        """Ends the connection with a TCP reset: no close frame, no FIN."""
        sock = self.writer.get_extra_info("socket")
        if sock is not None:
            try:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            except OSError:
                pass
        self.writer.transport.abort()

    def drop(self, how="close", code=1000):
        """how: "close" (close frame, then TCP close), "fin" (TCP close only), "reset" (RST)."""
        if how == "close":
            self.send_close(code)
        elif how == "fin":
            self.close()
        elif how == "reset":
            self.reset()
        else:
            raise ValueError("unknown drop kind %r" % how)
