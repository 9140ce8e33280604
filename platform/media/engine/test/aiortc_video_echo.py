"""An independent video peer for the video engine tests, driven over stdin/stdout.

It answers the offer it reads ({"type": "offer", "sdp": ...}) with
{"type": "answer", "sdp": ...}, keeping only the codec named on the command
line ("VP8" or "H264"), and sends every video frame it decodes straight back
on the same transceiver (decoded, then encoded again). Every 10 decoded
frames it prints {"event": "frames", "count": n, "width": w, "height": h}.
It stops when stdin closes or after the time limit.
"""

import asyncio
import json
import sys

import aioice.ice

# Stay on loopback: gather host candidates on 127.0.0.1 only.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

from aiortc import RTCPeerConnection, RTCRtpSender, RTCSessionDescription  # noqa: E402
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
    while True:
        try:
            frame = await track.recv()
        except Exception:  # the track ended
            return
        count += 1
        if count % 10 == 0:
            emit({"event": "frames", "count": count, "width": frame.width, "height": frame.height})


async def main(codec):
    loop = asyncio.get_event_loop()
    pc = RTCPeerConnection()
    relay = MediaRelay()
    tasks = []

    @pc.on("connectionstatechange")
    async def on_state():
        emit({"event": "connection", "state": pc.connectionState})

    @pc.on("track")
    def on_track(track):
        if track.kind != "video":
            return
        pc.addTrack(relay.subscribe(track))
        tasks.append(asyncio.ensure_future(count_frames(relay.subscribe(track))))

    msg = await read_line(loop)
    await pc.setRemoteDescription(RTCSessionDescription(sdp=msg["sdp"], type=msg["type"]))
    wanted = "video/" + codec
    prefs = [c for c in RTCRtpSender.getCapabilities("video").codecs
             if c.mimeType == wanted or c.mimeType == "video/rtx"]
    for t in pc.getTransceivers():
        if t.kind == "video":
            t.setCodecPreferences(prefs)
    await pc.setLocalDescription(await pc.createAnswer())
    emit({"type": "answer", "sdp": pc.localDescription.sdp})

    try:
        await asyncio.wait_for(read_line(loop), TIME_LIMIT_S)
    except asyncio.TimeoutError:
        pass
    for task in tasks:
        task.cancel()
    await pc.close()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1] if len(sys.argv) > 1 else "VP8"))
