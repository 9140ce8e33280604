"""Listening sockets: one port, on 127.0.0.1 and (when the host has it) ::1, or on the
one address set with set_host (a test's network namespace).

Both families share the port so that a client resolving "localhost" to either address
reaches the same server.
"""
import asyncio
import errno
import socket

kBacklog = 128
kAttempts = 20
kLoopback = "127.0.0.1"
_host = kLoopback


def set_host(address):
    """Every listener made from now on binds `address` (IPv4) instead of loopback."""
    global _host
    _host = address


def host():
    """The address the listeners bind and the service's URLs name."""
    return _host


def _bind(family, host, port):
    # An explicit IPPROTO_TCP lets asyncio set TCP_NODELAY on accepted
    # connections; without it pipelined answers wait out delayed ACKs.
    sock = socket.socket(family, socket.SOCK_STREAM, socket.IPPROTO_TCP)
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if family == socket.AF_INET6:
            sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        sock.bind((host, port))
        sock.listen(kBacklog)
        sock.setblocking(False)
        return sock
    except OSError:
        sock.close()
        raise


def _ipv6_loopback_usable():
    if not socket.has_ipv6:
        return False
    try:
        _bind(socket.AF_INET6, "::1", 0).close()
        return True
    except OSError:
        return False


def bind_loopback(want_ipv6=True):
    """Returns (port, [sockets]); the port is chosen by the kernel."""
    ipv6 = want_ipv6 and _host == kLoopback and _ipv6_loopback_usable()
    for _ in range(kAttempts):
        v4 = _bind(socket.AF_INET, _host, 0)
        port = v4.getsockname()[1]
        if not ipv6:
            return port, [v4]
        try:
            v6 = _bind(socket.AF_INET6, "::1", port)
            return port, [v4, v6]
        except OSError as e:
            v4.close()
            if e.errno != errno.EADDRINUSE:
                raise
    raise OSError("no port free on both loopback addresses")


async def serve(handler, want_ipv6=True):
    """Starts asyncio stream servers for `handler`; returns (port, [servers])."""
    port, socks = bind_loopback(want_ipv6)
    servers = []
    for sock in socks:
        servers.append(await asyncio.start_server(handler, sock=sock))
    return port, servers
