"""aiortc to aiortc over loopback: the reference of the video latency benchmark.

One process, two peers, VP8. The offerer's track makes a test pattern whose
bottom stripe spells the frame number (16 blocks, least significant bit
first, dark 0 and light 1), 30 frames a second; the answerer reads the
number of each frame that comes out of its remote track. A frame is
captured when the sender takes it from the track.

Arguments: width height warmup_ms window_ms loss_percent. With loss, the
offerer's outgoing packets are dropped at random. Prints one JSON line for
the frames rendered in the window: {"median_latency_ms", "p90_latency_ms",
"frames", "unreadable", "captured", "freezes", "longest_gap_ms",
"cpu_ms_per_frame", "kbps", "width", "height"}, where kbps counts the video
RTP bytes the sender sent over the window.
"""

import asyncio
import fractions
import json
import random
import sys
import time

import numpy

import aioice.ice

aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

from aiortc import RTCPeerConnection, RTCRtpSender, VideoStreamTrack  # noqa: E402
from av import VideoFrame  # noqa: E402

FPS = 30
BARS_Y = [180, 162, 131, 112, 84, 65, 35, 16]


def now_ms():
    return time.monotonic() * 1000.0


class StampedTrack(VideoStreamTrack):
    def __init__(self, width, height):
        super().__init__()
        self.width, self.height = width, height
        self.captured = {}
        self.count = 0
        self._start = None
        x = numpy.arange(width)
        y = numpy.arange(height)
        bars = numpy.array(BARS_Y)[numpy.minimum(7, x * 8 // width)]
        self._base = numpy.minimum(235, bars[None, :] + (y[:, None] * 16) // height).astype(numpy.uint8)

    async def recv(self):
        if self._start is None:
            self._start = time.monotonic()
        n = self.count
        wait = self._start + n / FPS - time.monotonic()
        if wait > 0:
            await asyncio.sleep(wait)
        w, h = self.width, self.height
        image = numpy.empty((h * 3 // 2, w), dtype=numpy.uint8)
        image[:h] = self._base
        image[h:] = 128
        side = max(2, min(w, h) // 6)
        left = (n * 2) % max(1, w - side)
        top = (n * 2) % max(1, h - side)
        image[top:top + side, left:left + side] = 235
        block, stripe = max(1, w // 16), max(1, h // 20)
        number = n & 0xFFFF
        for bit in range(16):
            image[h - stripe:h, bit * block:(bit + 1) * block] = 235 if (number >> bit) & 1 else 16
        frame = VideoFrame.from_ndarray(image, format="yuv420p")
        frame.pts = n * (90000 // FPS)
        frame.time_base = fractions.Fraction(1, 90000)
        self.count += 1
        self.captured[number] = now_ms()
        return frame


def read_number(y):
    h, w = y.shape
    stripe = h // 20
    y0 = h - stripe + stripe // 4
    y1 = max(y0 + 1, h - stripe // 4)
    number = 0
    for bit in range(16):
        x0 = (4 * bit + 1) * w // 64
        x1 = max(x0 + 1, (4 * bit + 3) * w // 64)
        mean = y[y0:y1, x0:x1].mean()
        if 95 < mean < 155:
            return -1
        if mean >= 155:
            number |= 1 << bit
    return number


async def watch(track, source, renders):
    while True:
        try:
            frame = await track.recv()
        except Exception:  # the track ended
            return
        at = now_ms()
        plane = frame.planes[0]
        y = numpy.frombuffer(plane, numpy.uint8).reshape(-1, plane.line_size)[:frame.height, :frame.width]
        number = read_number(y) if frame.width >= 16 and frame.height >= 20 else -1
        captured = source.captured.get(number, -1)
        latency = at - captured if captured >= 0 and 0 <= at - captured < 5000 else -1
        renders.append((at, latency, frame.width, frame.height))


def summarize(renders, start, end):
    inside = [r for r in renders if start <= r[0] <= end]
    lat = sorted(r[1] for r in inside if r[1] >= 0)
    times = [r[0] for r in inside]
    out = {"frames": len(lat), "unreadable": len(inside) - len(lat),
           "median_latency_ms": lat[len(lat) // 2] if lat else -1,
           "p90_latency_ms": lat[len(lat) * 9 // 10] if lat else -1,
           "freezes": 0, "longest_gap_ms": 0.0,
           "width": inside[-1][2] if inside else 0, "height": inside[-1][3] if inside else 0}
    if len(times) >= 2:
        mean = (times[-1] - times[0]) / (len(times) - 1)
        for a, b in zip(times, times[1:]):
            gap = b - a
            out["longest_gap_ms"] = max(out["longest_gap_ms"], gap)
            if gap > 3 * mean and gap > mean + 150:
                out["freezes"] += 1
    return out


async def bytes_sent(sender):
    for s in (await sender.getStats()).values():
        if s.type == "outbound-rtp":
            return s.bytesSent
    return -1


def drop_outgoing(transport, percent, seed):
    chance = random.Random(seed)
    send = transport._send_rtp

    async def lossy(data):
        if chance.random() * 100 < percent:
            return
        await send(data)

    transport._send_rtp = lossy


async def main():
    width = int(sys.argv[1]) if len(sys.argv) > 1 else 640
    height = int(sys.argv[2]) if len(sys.argv) > 2 else 360
    warmup_ms = int(sys.argv[3]) if len(sys.argv) > 3 else 1500
    window_ms = int(sys.argv[4]) if len(sys.argv) > 4 else 3000
    loss = float(sys.argv[5]) if len(sys.argv) > 5 else 0
    a, b = RTCPeerConnection(), RTCPeerConnection()
    source = StampedTrack(width, height)
    transceiver = a.addTransceiver(source, direction="sendonly")
    transceiver.setCodecPreferences(
        [c for c in RTCRtpSender.getCapabilities("video").codecs
         if c.mimeType in ("video/VP8", "video/rtx")])
    renders = []
    tasks = []
    got_track = asyncio.get_event_loop().create_future()

    @b.on("track")
    def on_track(track):
        if track.kind == "video":
            tasks.append(asyncio.ensure_future(watch(track, source, renders)))
            if not got_track.done():
                got_track.set_result(True)

    await a.setLocalDescription(await a.createOffer())
    await b.setRemoteDescription(a.localDescription)
    await b.setLocalDescription(await b.createAnswer())
    await a.setRemoteDescription(b.localDescription)
    if loss > 0:
        drop_outgoing(transceiver.sender.transport, loss, 3)
    await asyncio.wait_for(got_track, 20)
    for _ in range(200):
        if renders:
            break
        await asyncio.sleep(0.05)
    await asyncio.sleep(warmup_ms / 1000.0)
    bytes0 = await bytes_sent(transceiver.sender)
    start, cpu0, captured0 = now_ms(), time.process_time(), source.count
    await asyncio.sleep(window_ms / 1000.0)
    end, cpu1, captured1 = now_ms(), time.process_time(), source.count
    bytes1 = await bytes_sent(transceiver.sender)
    for t in tasks:
        t.cancel()
    await a.close()
    await b.close()
    out = summarize(renders, start, end)
    out["captured"] = captured1 - captured0
    rendered = out["frames"] + out["unreadable"]
    out["kbps"] = (bytes1 - bytes0) * 8.0 / (end - start) if bytes0 >= 0 and bytes1 >= bytes0 else -1
    out["cpu_ms_per_frame"] = (cpu1 - cpu0) * 1000.0 / rendered if rendered else -1
    print(json.dumps(out))
    sys.stdout.flush()


if __name__ == "__main__":
    asyncio.run(main())
