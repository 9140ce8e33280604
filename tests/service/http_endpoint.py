"""Scripted HTTP/1.1 endpoints (components http, https, https-wrong-name).

Requests are answered by the first matching scripted rule, then by registered handlers,
then by default: the report path answers 200 "ok", any other path 200 with a JSON echo
of the request. Every request is recorded with the id of the connection it came on, so
tests can check keep-alive reuse.
"""
import asyncio
import os
import logging
import re
import socket
import ssl
import struct

from . import http_answer, http_head, listen
from .journal import Journal
from .rules import RuleList, params_match

log = logging.getLogger("service.http")

kReportPath = "/zelksdkreport"
# Bodies the server accepts from a client; larger ones are refused with 413.
kMaxBody = 16 * 1024 * 1024
kConnModes = ("normal", "silent_tcp", "close", "reset")
kPlaceholder = re.compile(r"\{port:([A-Za-z0-9_.-]+)\}")
# How long a connection we end waits for the client to end its side.
kLingerS = 5.0


class BadRequest(Exception):
    def __init__(self, status, text):
        super().__init__(text)
        self.status = status


def _match_request(rule, ctx):
    if "method" in rule and rule["method"] != ctx["method"]:
        return False
    path = rule.get("path", "*")
    if path.endswith("*"):
        if not ctx["path"].startswith(path[:-1]):
            return False
    elif path != ctx["path"]:
        return False
    return params_match(rule.get("params_match"), ctx["params"])


def _match_any(rule, ctx):
    return True


async def _read_chunked(reader):
    body = b""
    while True:
        line = await reader.readuntil(b"\r\n")
        try:
            size = int(line.split(b";")[0].strip(), 16)
        except ValueError:
            raise BadRequest(400, "bad chunk size line")
        if size < 0 or len(body) + size > kMaxBody:
            raise BadRequest(413, "chunked body too large")
        if size == 0:
            # Trailer fields, if any, end with a blank line.
            while (await reader.readuntil(b"\r\n")) != b"\r\n":
                pass
            return body
        body += await reader.readexactly(size)
        await reader.readexactly(2)


async def read_request(reader):
    """Returns (request dict, body bytes), or None when the client closed between requests."""
    head = await http_head.read_head(reader)
    if head is None:
        return None
    req = http_head.parse_request_head(head)
    te = http_head.header(req["headers"], "Transfer-Encoding")
    cl = http_head.header(req["headers"], "Content-Length")
    if te is not None and "chunked" in te.lower():
        body = await _read_chunked(reader)
    elif cl is not None:
        try:
            n = int(cl)
        except ValueError:
            raise BadRequest(400, "bad Content-Length %r" % cl)
        if n < 0:
            raise BadRequest(400, "negative Content-Length")
        if n > kMaxBody:
            raise BadRequest(413, "body too large")
        body = await reader.readexactly(n)
    else:
        body = b""
    return req, body


async def end_after_client(reader, writer):
    """Ends our side, then reads to the client's end. Linux answers a socket
    closed with unread bytes by a reset, which can reach the client before it
    read what we sent, or before it saw our end."""
    if not writer.can_write_eof():
        return  # TLS: closing sends its own close alert
    writer.write_eof()

    async def drain_client():
        while await reader.read(4096):
            pass

    try:
        await asyncio.wait_for(drain_client(), kLingerS)
    except asyncio.TimeoutError:
        pass


class HttpEndpoint:
    family = "http"

    def __init__(self, name, kind, tls_context=None, port_of=None):
        self.name = name
        self.kind = kind
        self.tls = tls_context
        self.port = None
        self._port_of = port_of or (lambda name: None)
        self.rules = RuleList()
        self.conn_rules = RuleList()
        self.requests = Journal()
        self.events = Journal()
        # async callables (endpoint, req, body) -> an answer dict, or None to pass.
        self.handlers = []
        self.connections_total = 0
        self.connections_open = 0
        self._next_conn = 1
        self._writers = set()
        self._servers = []

    async def start(self, want_ipv6=True):
        self.port, self._servers = await listen.serve(self._on_client, want_ipv6)

    async def stop(self):
        for s in self._servers:
            s.close()
        for w in list(self._writers):
            w.transport.abort()

    def reset(self):
        self.rules.clear()
        self.conn_rules.clear()
        self.requests.clear()
        self.events.clear()
        self.connections_total = 0

    def subst(self, text):
        def port(m):
            p = self._port_of(m.group(1))
            if p is None:
                raise ValueError("no server named %r" % m.group(1))
            return str(p)
        return kPlaceholder.sub(port, str(text))

    def stats(self):
        return {"connections": self.connections_total, "open": self.connections_open,
                "requests": len(self.requests.select())}

    # ---- connections -------------------------------------------------------------

    async def _on_client(self, reader, writer):
        conn_id = self._next_conn
        self._next_conn += 1
        self.connections_total += 1
        self.connections_open += 1
        self._writers.add(writer)
        self.events.add({"event": "accept", "conn": conn_id})
        rule = self.conn_rules.take({}) or {"mode": "normal"}
        try:
            await self._serve(conn_id, reader, writer, rule.get("mode", "normal"))
        except (ConnectionError, asyncio.IncompleteReadError, asyncio.LimitOverrunError,
                OSError) as e:
            log.debug("connection %d ended: %s", conn_id, e)
        except Exception:
            log.exception("connection %d failed", conn_id)
        finally:
            self.connections_open -= 1
            self._writers.discard(writer)
            if not writer.is_closing():
                writer.close()
            self.events.add({"event": "close", "conn": conn_id})

    async def _serve(self, conn_id, reader, writer, mode):
        if mode == "silent_tcp":
            while await reader.read(4096):
                pass
            return
        if mode == "close":
            await end_after_client(reader, writer)
            return
        if mode == "reset":
            sock = writer.get_extra_info("socket")
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            writer.transport.abort()
            return
        if self.tls is not None:
            try:
                await writer.start_tls(self.tls)
            except (ssl.SSLError, ConnectionError, OSError) as e:
                # A client that refuses our certificate ends up here.
                self.events.add({"event": "tls_error", "conn": conn_id, "error": str(e)})
                return
        index = 0
        while True:
            try:
                got = await read_request(reader)
            except (http_head.HeadError, BadRequest) as e:
                status = getattr(e, "status", 400)
                self.events.add({"event": "bad_request", "conn": conn_id, "error": str(e)})
                writer.write(b"HTTP/1.1 %d %s\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                             % (status, http_answer.reason_phrase(status).encode()))
                await writer.drain()
                await end_after_client(reader, writer)
                return
            if got is None:
                return
            req, body = got
            index += 1
            self.requests.add({
                "conn": conn_id, "index": index, "method": req["method"],
                "target": req["target"], "path": req["path"], "query": req["query"],
                "params": req["params"], "version": req["version"], "headers": req["headers"],
                "body": body.decode("utf-8", "replace"), "body_size": len(body),
                "head": req["head"]})
            answer = await self._choose(req, body)
            if answer.get("no_answer"):
                while await reader.read(4096):
                    pass
                return
            if "drop" in answer:
                if answer["drop"] == "reset":
                    sock = writer.get_extra_info("socket")
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    writer.transport.abort()
                return
            if not await http_answer.write_answer(writer, req, body, answer, self.subst):
                return

    async def _choose(self, req, body):
        rule = self.rules.take({"method": req["method"], "path": req["path"],
                                "params": req["params"]})
        if rule is not None:
            return rule
        for handler in self.handlers:
            answer = await handler(self, req, body)
            if answer is not None:
                return answer
        if req["path"] == kReportPath:
            return {"status": 200, "body": "ok"}
        return {"status": 200, "echo": True}

    # ---- control -----------------------------------------------------------------

    def add_rule(self, body):
        for key in ("status", "times", "delay_ms", "body_delay_ms", "chunk_size",
                    "stall_after_bytes", "stall_ms", "reset_after_bytes"):
            if key in body and not isinstance(body[key], (int, float)):
                raise ValueError("%s must be a number" % key)
        if "stall_gate" in body and (not isinstance(body["stall_gate"], str)
                                     or not body.get("stall_ms", 0) > 0):
            raise ValueError("stall_gate must be a string, with a stall_ms above 0 as its bound")
        if "body_mode" in body and body["body_mode"] not in ("length", "chunked", "close", "none"):
            raise ValueError("unknown body_mode %r" % body["body_mode"])
        if "drop" in body and body["drop"] not in ("fin", "reset"):
            raise ValueError("drop must be \"fin\" or \"reset\"")
        if "body_file" in body and not os.path.isfile(body["body_file"]):
            raise ValueError("body_file %r is not a file" % body["body_file"])
        # Unknown {port:NAME} placeholders fail here, not in the middle of an answer.
        for key in ("raw", "body", "location"):
            if key in body:
                self.subst(body[key])
        for _, value in http_answer.header_pairs(body.get("headers")):
            self.subst(value)
        return self.rules.add(body, _match_request)

    def add_conn_rule(self, body):
        if body.get("mode", "normal") not in kConnModes:
            raise ValueError("unknown connection mode %r" % body.get("mode"))
        return self.conn_rules.add(body, _match_any)
