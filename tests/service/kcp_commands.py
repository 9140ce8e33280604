"""Control commands of the KCP signalling server ("kcp/..."). See README.md.

Everything else (rules, pushes, drops, records, waits) is the ws/... commands with
"server" naming the kcp component.
"""
from .app import register_component
from .control import command
from .kcp_signalling import KcpSignallingServer


def _kcp(service, body):
    server = service.pick(body, "ws")
    if not hasattr(server, "set_modes"):
        raise ValueError("server %r is not a kcp server" % server.name)
    return server


@command("kcp/mode")
async def mode(service, body):
    """silent: read and drop every datagram; refuse: answer logins with "logout";
    echo: the node answers every message with itself (benchmarks)."""
    return {"modes": await _kcp(service, body).set_modes(body)}


# The component: importing this module (main.py does) makes "kcp" a kind.
register_component("kcp", lambda svc, name, kind: KcpSignallingServer(name, kind))
