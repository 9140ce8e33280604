"""An independent peer that answers one offer and sends every track it
receives straight back (decoded, then encoded again).

The exchange over stdin/stdout is aiortc_common's. An optional argument names
the one video codec to answer with ("VP8" or "H264", with its RTX). Events:
{"event": "track", "kind": ...} for each remote track and {"event": "frames",
"kind": ..., "count": n} every 10 frames received, with "width" and "height"
for video.
"""

import asyncio
import sys

import aiortc_common
from aiortc_common import emit
from aiortc import RTCRtpSender
from aiortc.contrib.media import MediaRelay


async def count_frames(track):
    count = 0
    try:
        while True:
            frame = await track.recv()
            count += 1
            if count % 10 == 0:
                event = {"event": "frames", "kind": track.kind, "count": count}
                if track.kind == "video":
                    event["width"] = frame.width
                    event["height"] = frame.height
                emit(event)
    except Exception:  # the track ended
        pass


def setup(pc, tasks):
    relay = MediaRelay()

    @pc.on("track")
    def on_track(track):
        emit({"event": "track", "kind": track.kind})
        pc.addTrack(relay.subscribe(track))
        tasks.append(asyncio.ensure_future(count_frames(relay.subscribe(track))))


def keep_only(codec):
    def before_answer(pc):
        wanted = "video/" + codec
        prefs = [c for c in RTCRtpSender.getCapabilities("video").codecs
                 if c.mimeType == wanted or c.mimeType == "video/rtx"]
        for t in pc.getTransceivers():
            if t.kind == "video":
                t.setCodecPreferences(prefs)
    return before_answer


if __name__ == "__main__":
    codec = sys.argv[1] if len(sys.argv) > 1 else None
    aiortc_common.serve(setup, before_answer=keep_only(codec) if codec else None)
