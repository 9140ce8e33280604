"""The control endpoint: plain HTTP on loopback, one JSON command per request.

POST /<command> with a JSON object body (GET works too; query arguments become members).
The answer is a JSON object with "ok": true and the command's members, or "ok": false
and "error" (HTTP status 400 for a bad command, 404 for an unknown one).
"""
import json
import logging
import socket

from aiohttp import web

from .app import ServiceError

log = logging.getLogger("service.control")

# name -> async fn(service, body) -> dict. Filled by the *_commands modules.
_COMMANDS = {}

# Waits are bounded so that a forgotten wait cannot outlive its test by much.
kDefaultWaitMs = 5000
kMaxWaitMs = 60000


def command(name):
    def register(fn):
        _COMMANDS[name] = fn
        return fn
    return register


def command_names():
    return sorted(_COMMANDS)


def wait_seconds(body):
    ms = body.get("timeout_ms", kDefaultWaitMs)
    if not isinstance(ms, (int, float)) or ms < 0:
        raise ServiceError("timeout_ms must be a number >= 0")
    return min(float(ms), kMaxWaitMs) / 1000.0


def _coerce(value):
    """Query arguments arrive as text; numbers and booleans are turned back into JSON."""
    try:
        return json.loads(value)
    except ValueError:
        return value


class ControlServer:
    def __init__(self, service):
        self.service = service
        self.port = None
        self._runner = None

    async def start(self):
        app = web.Application(client_max_size=64 * 1024 * 1024)
        app.router.add_route("*", "/{command:.+}", self._handle)
        self._runner = web.AppRunner(app, access_log=None)
        await self._runner.setup()
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.bind(("127.0.0.1", 0))
        self.port = sock.getsockname()[1]
        site = web.SockSite(self._runner, sock)
        await site.start()

    async def stop(self):
        if self._runner is not None:
            await self._runner.cleanup()

    async def _handle(self, request):
        name = request.match_info["command"]
        fn = _COMMANDS.get(name)
        if fn is None:
            return web.json_response({"ok": False, "error": "unknown command %r" % name,
                                      "commands": command_names()}, status=404)
        body = {k: _coerce(v) for k, v in request.query.items()}
        text = await request.text()
        if text.strip():
            try:
                parsed = json.loads(text)
            except ValueError as e:
                return web.json_response({"ok": False, "error": "body is not JSON: %s" % e},
                                         status=400)
            if not isinstance(parsed, dict):
                return web.json_response({"ok": False, "error": "body must be a JSON object"},
                                         status=400)
            body.update(parsed)
        try:
            out = await fn(self.service, body)
        except (ServiceError, ValueError, KeyError, TypeError) as e:
            return web.json_response({"ok": False, "error": "%s: %s" % (type(e).__name__, e)},
                                     status=400)
        reply = {"ok": True}
        reply.update(out or {})
        return web.json_response(reply)
