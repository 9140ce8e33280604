"""What every aiortc peer of the tests shares, driven over stdin/stdout.

One JSON object per line both ways. The test sends {"type": "offer"|"answer",
"sdp": ...}; we print our {"type": ..., "sdp": ...}, {"event": "connection",
"state": ...} on every connection state and {"event": "error", "error": ...}
for a line we could not use (it is skipped, nothing else is lost). We gather
host candidates on 127.0.0.1 only, and run until the test closes our stdin or
the time limit passes.

    import aiortc_common
    def setup(pc, tasks): ...            # channels, tracks, handlers
    aiortc_common.serve(setup, role="answer")
"""

import asyncio
import json
import sys

import aioice.ice

# Stay on loopback: gather host candidates on 127.0.0.1 only.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

from aiortc import RTCPeerConnection, RTCSessionDescription  # noqa: E402

TIME_LIMIT_S = 60
# An SDP is a few KiB; a longer line is not the test speaking.
MAX_LINE = 1 << 20


def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def report(error):
    emit({"event": "error", "error": error})


class Lines:
    """The test's messages from stdin, read on the event loop (no thread is
    left blocked in a read when we are done)."""

    def __init__(self, reader):
        self._reader = reader

    @classmethod
    async def open(cls):
        loop = asyncio.get_running_loop()
        reader = asyncio.StreamReader(limit=MAX_LINE)
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        return cls(reader)

    async def next(self):
        """The next JSON object, or None once stdin has closed."""
        while True:
            try:
                line = await self._reader.readline()
            except ValueError:
                report("line longer than %d bytes" % MAX_LINE)
                continue
            if not line:
                return None
            if not line.strip():
                continue
            try:
                message = json.loads(line)
            except ValueError as e:
                report("not JSON: %s" % e)
                continue
            if not isinstance(message, dict):
                report("not a JSON object")
                continue
            return message

    async def description(self, kind):
        """The next {"type": kind, "sdp": ...}; other messages are reported and
        skipped. None once stdin has closed."""
        while True:
            message = await self.next()
            if message is None:
                return None
            if message.get("type") == kind and isinstance(message.get("sdp"), str):
                return RTCSessionDescription(sdp=message["sdp"], type=kind)
            report("expected an %s with an sdp" % kind)

    async def closed(self):
        while await self.next() is not None:
            pass


async def _answer(pc, lines, before_answer):
    offer = await lines.description("offer")
    if offer is None:
        return False
    await pc.setRemoteDescription(offer)
    if before_answer is not None:
        before_answer(pc)
    await pc.setLocalDescription(await pc.createAnswer())
    emit({"type": "answer", "sdp": pc.localDescription.sdp})
    return True


async def _offer(pc, lines):
    await pc.setLocalDescription(await pc.createOffer())
    emit({"type": "offer", "sdp": pc.localDescription.sdp})
    answer = await lines.description("answer")
    if answer is None:
        return False
    await pc.setRemoteDescription(answer)
    return True


async def _serve(setup, role, before_answer):
    lines = await Lines.open()
    pc = RTCPeerConnection()
    tasks = []

    @pc.on("connectionstatechange")
    async def on_state():
        emit({"event": "connection", "state": pc.connectionState})

    setup(pc, tasks)
    try:
        if role == "offer":
            negotiate = _offer(pc, lines)
        else:
            negotiate = _answer(pc, lines, before_answer)
        try:
            done = await asyncio.wait_for(negotiate, TIME_LIMIT_S)
        except asyncio.TimeoutError:
            report("no description within the time limit")
            done = False
        except Exception as e:  # a description aiortc cannot take
            report("negotiation failed: %s" % e)
            done = False
        if done:
            try:
                await asyncio.wait_for(lines.closed(), TIME_LIMIT_S)
            except asyncio.TimeoutError:
                pass
    finally:
        for task in tasks:
            task.cancel()
        await pc.close()


def serve(setup, role="answer", before_answer=None):
    """Runs one peer: `setup(pc, tasks)` wires it up (tasks it starts are
    cancelled at the end), then it offers ("offer") or answers ("answer";
    `before_answer(pc)` runs once the offer is set), then it runs until stdin
    closes or the time limit passes."""
    asyncio.run(_serve(setup, role, before_answer))
