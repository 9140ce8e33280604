"""An independent peer that answers one offer and sends every track it
receives straight back.

The exchange over stdin/stdout is aiortc_common's. Events: {"event": "track",
"kind": ...} for each remote track and {"event": "frames", "kind": ...,
"count": n} every 25 frames received.
"""

import asyncio

import aiortc_common
from aiortc_common import emit
from aiortc.contrib.media import MediaRelay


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


def setup(pc, tasks):
    relay = MediaRelay()

    @pc.on("track")
    def on_track(track):
        emit({"event": "track", "kind": track.kind})
        pc.addTrack(relay.subscribe(track))
        tasks.append(asyncio.ensure_future(count_frames(relay.subscribe(track))))


if __name__ == "__main__":
    aiortc_common.serve(setup)
