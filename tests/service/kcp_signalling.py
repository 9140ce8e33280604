"""Scripted JSON-RPC 2.0 signalling over KCP (component kcp).

The KCP side is kcp_node, a small program built from the engine's own KCP
session (tests/service/kcp_node), run as a child process: it accepts logins on
a loopback UDP port and reports logins, messages and logouts as JSON lines; we
answer through the same rules and handlers as the WebSocket servers, so every
ws/... command works with "server": "kcp". The node program is found through
$ZELK_KCP_NODE, else in the newest build directory of the tree.
"""
import asyncio
import glob
import json
import logging
import os

from .app import ServiceError
from .signalling import SignallingServer
from .ws_connection import compact
from . import listen, wsframes

log = logging.getLogger("service.kcp")

kNodeEnv = "ZELK_KCP_NODE"
kStartTimeoutS = 10.0
kStopTimeoutS = 5.0


def find_node():
    path = os.environ.get(kNodeEnv)
    if path:
        return path
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    found = glob.glob(os.path.join(root, "build*", "tests", "service", "kcp_node", "kcp_node"))
    if not found:
        raise ServiceError("kcp_node not built; build it or set %s" % kNodeEnv)
    return max(found, key=os.path.getmtime)


class _Frame:
    """A received KCP message in the shape the signalling code records."""
    opcode = wsframes.OP_TEXT
    fin = True
    masked = False

    def __init__(self, text):
        self.payload = text.encode("utf-8")


class KcpConnection:
    """One logged-in KCP conversation; the WsConnection operations the server uses."""

    def __init__(self, conn_id, server, peer, auth, params):
        self.id = conn_id
        self.server = server
        self.peer = peer
        self.request = {"target": "?" + auth, "path": "", "query": auth, "params": params,
                        "headers": []}
        self.state = "open"
        self.close_sent = False
        self.writer = self  # the signalling code asks conn.writer.is_closing()

    def describe(self):
        out = {"conn": self.id, "state": self.state, "peer": self.peer}
        out.update({k: self.request[k] for k in ("target", "path", "query", "params", "headers")})
        return out

    @property
    def is_open(self):
        return self.state == "open"

    def is_closing(self):
        return self.state != "open"

    def write(self, data):
        """Raw bytes: one datagram as they are (no index is added)."""
        self.server.node_command(cmd="raw", conn=self.id, hex=bytes(data).hex())

    def send_text(self, text):
        if self.is_open:
            self.server.node_command(cmd="send", conn=self.id, text=text)

    def send_json(self, obj):
        self.send_text(compact(obj))

    def send_close(self, code=1000, reason=""):
        self.drop("logout")

    def close(self):
        self.drop("logout")

    def abort(self):
        self.drop("logout")

    def drop(self, how="logout", code=1000):
        """how: "logout" (also "close", "fin") sends the logout message; "raw" (also
        "reset") the bare 10-byte logout datagram."""
        if self.state != "open":
            return
        if how in ("logout", "close", "fin"):
            self.server.node_command(cmd="logout", conn=self.id)
        elif how in ("raw", "reset"):
            self.server.node_command(cmd="raw_logout", conn=self.id)
        else:
            raise ValueError("unknown drop kind %r" % how)
        self.close_sent = True
        self.state = "closed"
        self.server.events.add({"event": "close", "conn": self.id, "by": "server"})


class KcpSignallingServer(SignallingServer):
    family = "ws"

    def __init__(self, name, kind):
        super().__init__(name, kind)
        self.proc = None
        self.modes = {"silent": False, "refuse": False, "echo": False}
        self._reader = None
        self._next_tag = 1
        self._waiting = {}  # tag -> future of the node's answer

    async def start(self, want_ipv6=True):
        path = find_node()
        self.proc = await asyncio.create_subprocess_exec(
            path, "--host", listen.host(), stdin=asyncio.subprocess.PIPE,
            stdout=asyncio.subprocess.PIPE)
        line = await asyncio.wait_for(self.proc.stdout.readline(), kStartTimeoutS)
        hello = json.loads(line) if line else {}
        if hello.get("event") != "listening":
            raise ServiceError("kcp_node did not start: %r" % line)
        self.port = hello["port"]
        self._reader = self._spawn(self._read_events())

    async def stop(self):
        if self.proc is None:
            return
        if self._reader is not None:
            self._reader.cancel()
        try:
            self.node_command(cmd="quit")
            self.proc.stdin.close()
            await asyncio.wait_for(self.proc.wait(), kStopTimeoutS)
        except (asyncio.TimeoutError, ConnectionError, OSError):
            self.proc.kill()
            await self.proc.wait()
        self.proc = None

    def reset(self):
        super().reset()
        for key in self.modes:
            self.modes[key] = False
            self.node_command(cmd=key, on=False)

    def node_command(self, **cmd):
        if self.proc is not None and self.proc.stdin is not None:
            self.proc.stdin.write((json.dumps(cmd) + "\n").encode())

    async def node_call(self, **cmd):
        """Sends a command and waits (bounded) until the node has acted on it."""
        tag = self._next_tag
        self._next_tag += 1
        future = asyncio.get_running_loop().create_future()
        self._waiting[tag] = future
        self.node_command(tag=tag, **cmd)
        try:
            return await asyncio.wait_for(future, kStartTimeoutS)
        except asyncio.TimeoutError:
            raise ServiceError("kcp_node did not answer %r" % cmd)
        finally:
            self._waiting.pop(tag, None)

    async def set_modes(self, body):
        for key in ("silent", "refuse", "echo"):
            if key in body:
                self.modes[key] = bool(body[key])
                await self.node_call(cmd=key, on=self.modes[key])
        return dict(self.modes)

    async def _read_events(self):
        while True:
            line = await self.proc.stdout.readline()
            if not line:
                return
            try:
                event = json.loads(line)
            except ValueError:
                log.warning("kcp_node said %r", line)
                continue
            try:
                await self._on_node_event(event)
            except Exception:
                log.exception("kcp event %r failed", event)

    async def _on_node_event(self, event):
        log.debug("kcp_node: %s", event)
        kind = event.get("event")
        conn_id = event.get("conn")
        waiting = self._waiting.get(event.get("tag"))
        if waiting is not None and not waiting.done():
            waiting.set_result(event)
        if kind == "accept":
            self.events.add({"event": "accept", "conn": conn_id, "peer": event.get("peer")})
        elif kind == "login":
            conn = KcpConnection(conn_id, self, event.get("peer", ""), event.get("auth", ""),
                                 event.get("params", {}))
            self.connections[conn_id] = conn
            self.events.add({"event": "request", "conn": conn_id, "target": conn.request["target"],
                             "path": "", "query": conn.request["query"],
                             "params": conn.request["params"], "headers": [], "head": "",
                             "mode": "refuse" if event.get("refused") else "normal"})
            if event.get("refused"):
                conn.state = "closed"
                self.events.add({"event": "close", "conn": conn_id, "by": "server"})
            else:
                self.events.add({"event": "open", "conn": conn_id, "mode": "normal"})
        elif kind == "message":
            conn = self.connections.get(conn_id)
            if conn is not None:
                await self._on_text(conn, _Frame(event.get("text", "")))
        elif kind == "logout":
            conn = self.connections.get(conn_id)
            if conn is not None and conn.state == "open":
                conn.state = "closed"
                self.events.add({"event": "close", "conn": conn_id, "by": "peer"})
        elif kind == "dropped":
            self.events.add({"event": "dropped", "conn": conn_id, "size": event.get("size")})
        elif kind == "error":
            log.warning("kcp_node refused a command: %s", event.get("error"))
