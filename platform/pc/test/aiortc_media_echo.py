"""An independent peer that answers one offer and sends every track it
receives straight back, driven over stdin/stdout (one JSON object a line).

The test sends {"type": "offer", "sdp": ...}; we print {"type": "answer",
"sdp": ...}, {"event": "track", "kind": ...} for each remote track,
{"event": "frames", "kind": ..., "count": n} every 25 frames received and
{"event": "connection", "state": ...}. We stop when stdin closes or after
the time limit.
"""

import asyncio
import json
import sys

import aioice.ice

# Stay on loopback: gather host candidates on 127.0.0.1 only.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

from aiortc import RTCPeerConnection, RTCSessionDescription  # noqa: E402
from aiortc.contrib.media import MediaRelay  # noqa: E402

TIME_LIMIT_S = 60


def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


async def read_line(loop):
    line = await loop.run_in_executor(None, sys.stdin.readline)
    if not line:
        return None
    return json.loads(line)


async def count_frames(track):
    count = 0
    try:
        while True:
            await track.recv()
            count += 1
            if count % 25 == 0:
                emit({"event": "frames", "kind": track.kind, "count": count})
    except Exception:  # the track ended
        pass


async def main():
    loop = asyncio.get_event_loop()
    pc = RTCPeerConnection()
    relay = MediaRelay()
    tasks = []

    @pc.on("connectionstatechange")
    async def on_state():
        emit({"event": "connection", "state": pc.connectionState})

    @pc.on("track")
    def on_track(track):
        emit({"event": "track", "kind": track.kind})
        pc.addTrack(relay.subscribe(track))
        tasks.append(asyncio.ensure_future(count_frames(relay.subscribe(track))))

    msg = await read_line(loop)
    await pc.setRemoteDescription(RTCSessionDescription(sdp=msg["sdp"], type=msg["type"]))
    await pc.setLocalDescription(await pc.createAnswer())
    emit({"type": "answer", "sdp": pc.localDescription.sdp})

    try:
        await asyncio.wait_for(read_line(loop), TIME_LIMIT_S)
    except asyncio.TimeoutError:
        pass
    for t in tasks:
        t.cancel()
    await pc.close()


if __name__ == "__main__":
    asyncio.run(main())
