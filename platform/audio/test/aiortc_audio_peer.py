"""An independent audio peer for the audio interop tests.

The exchange over stdin/stdout is aiortc_common's (platform/pc/test). We
answer the test's offer, send a sine tone (frequency from argv[1], Hz) on our
audio track, and listen to the remote track. Once we have heard LISTEN_S
seconds of audio we print
  {"event": "audio", "frequency": Hz by zero crossings, "rms": level, "seconds": s}
"""

import asyncio
import fractions
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "pc", "test"))

import aiortc_common  # noqa: E402
from aiortc_common import emit  # noqa: E402
import av  # noqa: E402
import numpy  # noqa: E402
from aiortc import MediaStreamTrack  # noqa: E402

RATE = 48000
FRAME = 960  # 20 ms
LISTEN_S = 3.0
# The start of the remote audio is skipped: the far jitter buffer fills.
SKIP_S = 1.0


class ToneTrack(MediaStreamTrack):
    kind = "audio"

    def __init__(self, frequency):
        super().__init__()
        self.frequency = frequency
        self.sample = 0
        self.start = None

    async def recv(self):
        loop = asyncio.get_event_loop()
        if self.start is None:
            self.start = loop.time()
        # Real-time pacing: one frame per 20 ms.
        due = self.start + self.sample / RATE
        delay = due - loop.time()
        if delay > 0:
            await asyncio.sleep(delay)
        t = (numpy.arange(FRAME) + self.sample) / RATE
        samples = (9000 * numpy.sin(2 * math.pi * self.frequency * t)).astype(numpy.int16)
        frame = av.AudioFrame.from_ndarray(samples.reshape(1, -1), format="s16", layout="mono")
        frame.sample_rate = RATE
        frame.pts = self.sample
        frame.time_base = fractions.Fraction(1, RATE)
        self.sample += FRAME
        return frame


async def listen(track):
    skipped = 0.0
    heard = []
    total = 0
    while True:
        try:
            frame = await track.recv()
        except Exception:
            return
        data = frame.to_ndarray()
        channels = len(frame.layout.channels)
        mono = data.reshape(-1)[::channels] if channels > 1 else data.reshape(-1)
        seconds = len(mono) / frame.sample_rate
        if skipped < SKIP_S:
            skipped += seconds
            continue
        heard.append(mono.astype(numpy.float64))
        total += len(mono)
        if total >= LISTEN_S * frame.sample_rate:
            audio = numpy.concatenate(heard)
            signs = numpy.signbit(audio)
            crossings = int(numpy.count_nonzero(signs[1:] != signs[:-1]))
            duration = len(audio) / frame.sample_rate
            emit({
                "event": "audio",
                "frequency": crossings / 2.0 / duration,
                "rms": float(numpy.sqrt(numpy.mean(audio * audio))),
                "seconds": duration,
            })
            return


def main(frequency):
    def setup(pc, tasks):
        @pc.on("track")
        def on_track(track):
            if track.kind == "audio":
                tasks.append(asyncio.ensure_future(listen(track)))

    # Our track joins the offered audio section: added once the offer is set.
    aiortc_common.serve(setup, before_answer=lambda pc: pc.addTrack(ToneTrack(frequency)))


if __name__ == "__main__":
    main(float(sys.argv[1]) if len(sys.argv) > 1 else 880.0)
