"""Scripted JSON-RPC 2.0 signalling over WebSocket (components ws, wss, wss-wrong-name).

The server does the upgrade and the framing itself so that tests can break either on
purpose (split answers, wrong accept keys, refusals, silence). Answers come from, in
order: the scripted rules, the handlers other modules register (a room service, say),
then the default: "ping" gets {"value":"pong"}, any other request its params back.
"""
import asyncio
import json
import logging

from . import http_head, listen, ws_handshake, wsframes
from .journal import Journal
from .rules import RuleList, params_match
from .ws_connection import WsConnection

log = logging.getLogger("service.signalling")

kDropKinds = ("close", "fin", "reset")


def _match_answer(rule, ctx):
    method = rule.get("method", "*")
    if method != "*" and method != ctx["method"]:
        return False
    if "conn" in rule and rule["conn"] != ctx["conn"]:
        return False
    return params_match(rule.get("params_match"), ctx["params"])


def _match_any(rule, ctx):
    return True


def notification(spec):
    """Builds a server notification from {"method", "params"?, "seq"?, "id"?}."""
    msg = {"jsonrpc": "2.0", "method": spec["method"]}
    for key in ("params", "seq", "id"):
        if key in spec:
            msg[key] = spec[key]
    return msg


class SignallingServer:
    family = "ws"

    def __init__(self, name, kind, tls_context=None):
        self.name = name
        self.kind = kind
        self.tls = tls_context
        self.port = None
        self.service = None  # set by Service.add; handlers reach the other servers through it
        self.rules = RuleList()
        self.handshakes = RuleList()
        self.messages = Journal()
        self.events = Journal()
        self.connections = {}
        # async callables (server, conn, msg) -> True when they answered the request.
        self.handlers = []
        self.echo = False
        self.record = True
        self._next_conn = 1
        self._servers = []
        self._tasks = set()

    async def start(self, want_ipv6=True):
        self.port, self._servers = await listen.serve(self._on_client, want_ipv6)

    async def stop(self):
        for s in self._servers:
            s.close()
        for conn in list(self.connections.values()):
            conn.abort()
        for t in list(self._tasks):
            t.cancel()

    def reset(self):
        self.rules.clear()
        self.handshakes.clear()
        self.messages.clear()
        self.events.clear()
        self.echo = False
        self.record = True

    # ---- connections -------------------------------------------------------------

    def targets(self, which):
        """Connections named by "latest" (default), "all" or an id; only open ones."""
        open_conns = [c for c in self.connections.values() if c.is_open]
        if which is None or which == "latest":
            return open_conns[-1:]
        if which == "all":
            return open_conns
        conn = self.connections.get(int(which))
        return [conn] if conn is not None and conn.is_open else []

    def _spawn(self, coro):
        task = asyncio.ensure_future(coro)
        self._tasks.add(task)
        task.add_done_callback(self._tasks.discard)
        return task

    async def _on_client(self, reader, writer):
        conn = WsConnection(self._next_conn, reader, writer)
        self._next_conn += 1
        self.connections[conn.id] = conn
        self.events.add({"event": "accept", "conn": conn.id, "peer": conn.peer})
        rule = self.handshakes.take({}) or {"mode": "normal"}
        by = "peer"
        try:
            if await ws_handshake.open_link(conn, rule, self.tls, self.events):
                by = await self._frames(conn)
        except http_head.HeadError as e:
            self.events.add({"event": "bad_upgrade", "conn": conn.id, "error": str(e)})
        except (ConnectionError, asyncio.IncompleteReadError, OSError) as e:
            log.debug("connection %d ended: %s", conn.id, e)
        except asyncio.CancelledError:
            by = "server"
        except Exception:
            log.exception("connection %d failed", conn.id)
        finally:
            conn.state = "closed"
            conn.close()
            self.events.add({"event": "close", "conn": conn.id, "by": by})

    # ---- frames ------------------------------------------------------------------

    async def _frames(self, conn):
        """Reads frames until the link ends; returns who ended it."""
        while True:
            try:
                frame = await wsframes.read_frame(conn.reader)
            except asyncio.IncompleteReadError:
                return "server" if conn.close_sent else "peer"
            except wsframes.FrameError as e:
                self.events.add({"event": "protocol_error", "conn": conn.id, "error": str(e)})
                conn.send_close(1009)
                return "server"
            op = frame.opcode
            if op == wsframes.OP_TEXT and frame.fin:
                await self._on_text(conn, frame)
                continue
            self._record(conn, frame, None, None)
            if op == wsframes.OP_PING:
                conn.write(wsframes.encode(wsframes.OP_PONG, frame.payload))
            elif op == wsframes.OP_CLOSE:
                if conn.close_sent:
                    conn.close()
                    return "server"
                code = frame.close_code()
                conn.send_close(code if code is not None else None)
                conn.close()
                return "peer"

    def _record(self, conn, frame, text, msg):
        if not self.record:
            return
        item = {"conn": conn.id, "opcode": frame.opcode, "fin": frame.fin, "masked": frame.masked}
        if text is not None:
            item["text"] = text
            item["json"] = msg
            if isinstance(msg, dict):
                item["method"] = msg.get("method")
                item["id"] = msg.get("id")
        else:
            item["hex"] = frame.payload.hex()
        self.messages.add(item)

    async def _on_text(self, conn, frame):
        text = frame.payload.decode("utf-8", "replace")
        try:
            msg = json.loads(text)
        except ValueError:
            msg = None
        self._record(conn, frame, text, msg)
        if not isinstance(msg, dict) or not isinstance(msg.get("method"), str):
            return
        if self.echo:
            if "id" in msg:
                conn.send_json({"jsonrpc": "2.0", "id": msg["id"], "result": msg.get("params", {})})
            return
        rule = self.rules.take({"method": msg["method"], "params": msg.get("params"), "conn": conn.id})
        if rule is None:
            await self.answer_unscripted(conn, msg)
        elif rule.get("delay_ms"):
            # Later requests must not wait behind a delayed answer.
            self._spawn(self._apply(conn, msg, rule, float(rule["delay_ms"]) / 1000.0))
        else:
            await self._apply(conn, msg, rule, 0)

    async def answer_unscripted(self, conn, msg):
        for handler in self.handlers:
            if await handler(self, conn, msg):
                return
        if "id" not in msg:
            return
        result = {"value": "pong"} if msg["method"] == "ping" else msg.get("params", {})
        conn.send_json({"jsonrpc": "2.0", "id": msg["id"], "result": result})

    async def _apply(self, conn, msg, rule, delay_s):
        if delay_s:
            await asyncio.sleep(delay_s)
        if conn.writer.is_closing():
            return
        answer_id = rule["answer_id"] if "answer_id" in rule else msg.get("id")
        if rule.get("no_answer"):
            pass
        elif "drop" in rule:
            conn.drop(rule["drop"], int(rule.get("code", 1000)))
            return
        elif "raw" in rule:
            conn.send_text(rule["raw"].replace("$id", json.dumps(msg.get("id"))))
        elif "result" in rule:
            conn.send_json({"jsonrpc": "2.0", "id": answer_id, "result": rule["result"]})
        elif "error" in rule:
            conn.send_json({"jsonrpc": "2.0", "id": answer_id, "error": rule["error"]})
        elif rule.get("echo"):
            conn.send_json({"jsonrpc": "2.0", "id": answer_id, "result": msg.get("params", {})})
        else:
            await self.answer_unscripted(conn, msg)
        for spec in rule.get("push", []):
            conn.send_json(notification(spec))
        if "drop_after" in rule:
            conn.drop(rule["drop_after"], int(rule.get("code", 1000)))

    # ---- control -----------------------------------------------------------------

    def add_rule(self, body):
        for key in ("times", "delay_ms", "code"):
            if key in body and not isinstance(body[key], (int, float)):
                raise ValueError("%s must be a number" % key)
        for key in ("drop", "drop_after"):
            if key in body and body[key] not in kDropKinds:
                raise ValueError("%s must be one of %s" % (key, ", ".join(kDropKinds)))
        for spec in body.get("push", []):
            if not isinstance(spec, dict) or not isinstance(spec.get("method"), str):
                raise ValueError("each push needs a method")
        return self.rules.add(body, _match_answer)

    def add_handshake(self, body):
        mode = body.get("mode", "normal")
        if mode not in ws_handshake.kHandshakeModes:
            raise ValueError("unknown handshake mode %r" % mode)
        return self.handshakes.add(body, _match_any)

    def _require(self, body):
        conns = self.targets(body.get("conn"))
        if not conns and not body.get("if_any"):
            raise ValueError("no open connection matches conn=%r" % body.get("conn", "latest"))
        return conns

    def push(self, body):
        conns = self._require(body)
        for conn in conns:
            if "raw_hex" in body:
                conn.write(bytes.fromhex(body["raw_hex"]))
            elif "binary_hex" in body:
                conn.write(wsframes.encode(wsframes.OP_BINARY, bytes.fromhex(body["binary_hex"])))
            elif "ping_hex" in body:
                conn.write(wsframes.encode(wsframes.OP_PING, bytes.fromhex(body["ping_hex"])))
            elif "text" in body:
                conn.send_text(body["text"])
            elif "text_hex" in body:
                conn.send_text_bytes(bytes.fromhex(body["text_hex"]))
            elif "message" in body:
                conn.send_json(body["message"])
            elif "method" in body:
                conn.send_json(notification(body))
            else:
                raise ValueError("push needs method, message, text, text_hex, binary_hex, ping_hex "
                                 "or raw_hex")
        return [c.id for c in conns]

    def drop(self, body):
        conns = self._require(body)
        for conn in conns:
            conn.drop(body.get("how", "close"), int(body.get("code", 1000)))
        return [c.id for c in conns]
