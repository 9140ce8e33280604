"""Command line: start the components, print one JSON ready line, run until told to stop.

    /usr/bin/python3 -m service [--cert-dir DIR] [--no-ipv6] [--bind IPV4] [--ignore-stdin]
                                [--verbose]
                                COMPONENT[:NAME] ...

The service stops when its stdin closes (so it dies with the test that started it), on
SIGTERM or SIGINT, or on the "shutdown" control command.
"""
import argparse
import asyncio
import json
import logging
import os
import shutil
import signal
import stat
import sys
import tempfile

# Importing the command modules registers their commands.
from . import common_commands, http_commands, room_commands, ws_commands  # noqa: F401
from . import kcp_commands  # noqa: F401
from . import media_commands  # noqa: F401
from . import vt_commands  # noqa: F401
from . import app, certs, listen
from .control import ControlServer


def parse_args(argv):
    p = argparse.ArgumentParser(prog="service", description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("components", nargs="+", metavar="COMPONENT[:NAME]",
                   help="one of: " + ", ".join(app.component_kinds()))
    p.add_argument("--cert-dir", help="where to write the CA and certificates "
                   "(default: a new temporary directory, removed at exit)")
    p.add_argument("--no-ipv6", action="store_true", help="listen on 127.0.0.1 only")
    p.add_argument("--bind", metavar="IPV4", help="listen on this address instead of "
                   "loopback (URLs, media candidates and the certificate name it; control stays "
                   "on 127.0.0.1)")
    p.add_argument("--ignore-stdin", action="store_true",
                   help="do not stop when stdin closes (for use from a shell)")
    p.add_argument("--verbose", action="store_true", help="log debug lines to stderr")
    return p.parse_args(argv)


def _stdin_watchable():
    """Pipes, sockets and terminals can be polled; /dev/null or a file cannot."""
    try:
        mode = os.fstat(sys.stdin.fileno()).st_mode
    except (OSError, ValueError):
        return False
    return stat.S_ISFIFO(mode) or stat.S_ISSOCK(mode) or sys.stdin.isatty()


async def _watch_stdin(stopping):
    if not _stdin_watchable():
        logging.getLogger("service").warning("stdin is not a pipe; stop with SIGTERM")
        return
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while await reader.read(4096):
        pass
    stopping.set()


async def run(args):
    made_dir = args.cert_dir is None
    cert_dir = tempfile.mkdtemp(prefix="zelk-service-") if made_dir else args.cert_dir
    try:
        if args.bind:
            listen.set_host(args.bind)
        service = app.Service(certs.make_certs(cert_dir, args.bind),
                              want_ipv6=not args.no_ipv6)
        loop = asyncio.get_running_loop()
        for sig in (signal.SIGTERM, signal.SIGINT):
            loop.add_signal_handler(sig, service.stopping.set)
        control = ControlServer(service)
        try:
            await control.start()
            service.control_port = control.port
            for spec in args.components:
                await service.add(spec)
            info = common_commands.ready_info(service, control.port)
            info["pid"] = os.getpid()
            sys.stdout.write(json.dumps(info) + "\n")
            sys.stdout.flush()
            if not args.ignore_stdin:
                watcher = asyncio.ensure_future(_watch_stdin(service.stopping))
            await service.stopping.wait()
            if not args.ignore_stdin:
                watcher.cancel()
        finally:
            await service.stop()
            await control.stop()
    finally:
        if made_dir:
            shutil.rmtree(cert_dir, ignore_errors=True)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    logging.basicConfig(level=logging.DEBUG if args.verbose else logging.WARNING,
                        format="service: %(name)s: %(message)s", stream=sys.stderr)
    try:
        asyncio.run(run(args))
    except app.ServiceError as e:
        sys.stderr.write("service: %s\n" % e)
        return 2
    return 0
