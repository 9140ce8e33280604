"""aiortc to aiortc over loopback: the reference of the mouth-to-ear benchmark.

One process, two peers. The offerer's audio track makes a quiet noise floor
with a 40 ms 1 kHz tone burst (the mark) at irregular intervals around a
second; the answerer reads its remote track as fast as frames come out and
finds each mark's onset. A mark is sent when its first sample is recorded
(a frame leaves the track 20 ms after its first sample) and heard when that
sample comes out of the receiving track.

Argument: how long to send marks, in ms. Prints one JSON line:
{"median_ms", "marks_sent", "marks_heard", "delays_ms"}.
"""

import asyncio
import bisect
import fractions
import json
import random
import statistics
import sys
import time

import numpy

import aioice.ice

aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

from aiortc import MediaStreamTrack, RTCPeerConnection  # noqa: E402
from av import AudioFrame  # noqa: E402

RATE = 48000
FRAME = 960  # 20 ms
BURST = RATE * 40 // 1000
TONE_HZ = 1000
AMPLITUDE = 12000
THRESHOLD = 3000
QUIET = RATE * 300 // 1000
MAX_DELAY_MS = 700


def now_ms():
    return time.monotonic() * 1000.0


class MarkTrack(MediaStreamTrack):
    kind = "audio"

    def __init__(self):
        super().__init__()
        self.sent = []
        self.armed = False
        self._random = random.Random(7)
        self._start = None
        self._frames = 0
        self._position = 0
        self._next_mark = -1
        self._burst_done = -1

    async def recv(self):
        if self._start is None:
            self._start = time.monotonic()
        self._frames += 1
        wait = self._start + self._frames * FRAME / RATE - time.monotonic()
        if wait > 0:
            await asyncio.sleep(wait)
        block_start = now_ms() - 1000.0 * FRAME / RATE
        if self._next_mark < 0 and self.armed:
            self._next_mark = self._position + RATE // 5
        samples = numpy.array(
            [self._random.randint(-40, 40) for _ in range(FRAME)], dtype=numpy.int16)
        for i in range(FRAME):
            pos = self._position + i
            if pos == self._next_mark:
                self.sent.append(block_start + 1000.0 * i / RATE)
                self._burst_done = 0
                self._next_mark += self._random.randint(RATE * 8 // 10, RATE * 12 // 10)
            if self._burst_done >= 0:
                samples[i] = int(AMPLITUDE * numpy.sin(2 * numpy.pi * TONE_HZ * self._burst_done / RATE))
                self._burst_done += 1
                if self._burst_done == BURST:
                    self._burst_done = -1
        frame = AudioFrame.from_ndarray(samples.reshape(1, -1), format="s16", layout="mono")
        frame.pts = self._position
        frame.sample_rate = RATE
        frame.time_base = fractions.Fraction(1, RATE)
        self._position += FRAME
        return frame


async def listen(track, heard):
    quiet = 0
    while True:
        try:
            frame = await track.recv()
        except Exception:  # the track ended
            return
        start = now_ms()
        data = frame.to_ndarray().reshape(-1)
        channels = len(frame.layout.channels)
        left = numpy.abs(data[::channels].astype(numpy.int32))
        loud = numpy.nonzero(left >= THRESHOLD)[0]
        last = -1
        for i in loud:
            gap = quiet + i if last < 0 else i - last - 1
            if gap >= QUIET:
                heard.append(start + 1000.0 * i / frame.sample_rate)
            last = i
        quiet = quiet + len(left) if last < 0 else len(left) - last - 1


def delays(sent, heard):
    out = []
    used = set()
    for h in heard:
        i = bisect.bisect_right(sent, h) - 1
        if i < 0 or i in used or h - sent[i] >= MAX_DELAY_MS:
            continue
        used.add(i)
        out.append(h - sent[i])
    return out


async def main():
    run_ms = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    a, b = RTCPeerConnection(), RTCPeerConnection()
    marks = MarkTrack()
    a.addTrack(marks)
    heard = []
    tasks = []
    got_track = asyncio.get_event_loop().create_future()

    @b.on("track")
    def on_track(track):
        if track.kind == "audio":
            tasks.append(asyncio.ensure_future(listen(track, heard)))
            if not got_track.done():
                got_track.set_result(True)

    await a.setLocalDescription(await a.createOffer())
    await b.setRemoteDescription(a.localDescription)
    await b.setLocalDescription(await b.createAnswer())
    await a.setRemoteDescription(b.localDescription)
    await asyncio.wait_for(got_track, 20)
    for _ in range(200):
        if a.connectionState == "connected" and b.connectionState == "connected":
            break
        await asyncio.sleep(0.05)
    await asyncio.sleep(1.0)
    marks.armed = True
    await asyncio.sleep(run_ms / 1000.0)
    for t in tasks:
        t.cancel()
    await a.close()
    await b.close()
    d = delays(marks.sent, heard)
    print(json.dumps({"median_ms": statistics.median(d) if d else -1,
                      "marks_sent": len(marks.sent), "marks_heard": len(d),
                      "delays_ms": [round(x, 1) for x in d]}))
    sys.stdout.flush()


if __name__ == "__main__":
    asyncio.run(main())
