"""The running service: its components by name, the certificates and the stop signal."""
import asyncio

from .http_endpoint import HttpEndpoint
from .signalling import SignallingServer
from .tcp_echo import TcpEcho

# kind -> factory(service, name, kind) -> a server with start(), stop(), reset(), port.
# Other modules add their kinds with register_component (a room service, say).
_FACTORIES = {}


def register_component(kind, factory):
    _FACTORIES[kind] = factory


def component_kinds():
    return sorted(_FACTORIES)


register_component("ws", lambda svc, name, kind: SignallingServer(name, kind))
register_component("wss", lambda svc, name, kind: SignallingServer(
    name, kind, svc.certs.server_context()))
register_component("wss-wrong-name", lambda svc, name, kind: SignallingServer(
    name, kind, svc.certs.server_context(wrong_name=True)))
register_component("http", lambda svc, name, kind: HttpEndpoint(
    name, kind, None, svc.port_of))
register_component("https", lambda svc, name, kind: HttpEndpoint(
    name, kind, svc.certs.server_context(), svc.port_of))
register_component("https-wrong-name", lambda svc, name, kind: HttpEndpoint(
    name, kind, svc.certs.server_context(wrong_name=True), svc.port_of))
register_component("tcp-echo", lambda svc, name, kind: TcpEcho(name, kind))


class ServiceError(Exception):
    """A control request the service cannot carry out; reported to the caller."""


def parse_component(spec):
    """"kind" or "kind:name" -> (kind, name); the name defaults to the kind."""
    kind, _, name = spec.partition(":")
    return kind, name or kind


class Service:
    def __init__(self, certs, want_ipv6=True):
        self.certs = certs
        self.want_ipv6 = want_ipv6
        self.servers = {}  # name -> server, in command-line order
        self.stopping = asyncio.Event()

    async def add(self, spec):
        kind, name = parse_component(spec)
        if kind not in _FACTORIES:
            raise ServiceError("unknown component %r (known: %s)" % (kind, ", ".join(component_kinds())))
        if name in self.servers or name == "control":
            raise ServiceError("component name %r used twice" % name)
        server = _FACTORIES[kind](self, name, kind)
        server.service = self
        await server.start(self.want_ipv6)
        self.servers[name] = server
        return server

    async def stop(self):
        for server in self.servers.values():
            await server.stop()

    def port_of(self, name):
        server = self.servers.get(name)
        return server.port if server is not None else None

    def ports(self):
        return {name: s.port for name, s in self.servers.items()}

    def kinds(self):
        return {name: s.kind for name, s in self.servers.items()}

    def pick(self, body, family):
        """The server a control request names with "server", or the only one of its family."""
        name = body.get("server")
        if name is not None:
            server = self.servers.get(name)
            if server is None:
                raise ServiceError("no server named %r" % name)
            if server.family != family:
                raise ServiceError("server %r is a %s server, not %s" % (name, server.family, family))
            return server
        found = [s for s in self.servers.values() if s.family == family]
        if len(found) != 1:
            raise ServiceError("%d %s servers running; name one with \"server\"" % (len(found), family))
        return found[0]
