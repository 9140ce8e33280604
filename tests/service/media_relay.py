"""Per-stream relays of the media server stand-in.

A stream id has one relay. The tracks of its current publish session feed one outlet
track per kind; aiortc's MediaRelay hands the outlet to every subscribe session of the
stream. The outlet switches its source without the subscribers renegotiating: the
publisher's frames while there is one (a new publish session of the stream takes over
from the old one), aiortc's test media while there is none. Frames are restamped on the
outlet's own clock, so a switch never sends timestamps backwards, and audio is shaped to
48 kHz stereo 20 ms frames whatever the publisher sent, as the one encoder per
subscriber keeps its setup for good.
"""
import asyncio
import collections
import fractions
import time

import av
from aiortc.contrib.media import MediaRelay
from aiortc.mediastreams import MediaStreamError, MediaStreamTrack, VideoStreamTrack

kKinds = ("audio", "video")
kVideoClock = 90000
kAudioRate = 48000
kAudioSamples = 960  # 20 ms
kAudioBytes = kAudioSamples * 2 * 2  # s16 stereo
kAudioQueue = 25  # frames (0.5 s) an outlet holds while nobody reads it
kTestOrigin = "test"
kRecentFrames = 256  # frames per kind whose origin subscribers may still look up
kIdleWait = 0.5  # s; an outlet waiting for its publisher re-checks its source
kAudioResync = kAudioRate // 4  # audio this far behind the clock was a pause: skip it
kPastPublishers = 32  # publish session ids a relay remembers


class AudioTestTrack(MediaStreamTrack):
    """Silence at 48 kHz stereo in 20 ms frames, paced by the wall clock."""

    kind = "audio"

    def __init__(self):
        super().__init__()
        self._start = None
        self._sent = 0

    async def recv(self):
        if self.readyState != "live":
            raise MediaStreamError
        if self._start is None:
            self._start = time.time()
        else:
            self._sent += kAudioSamples
            await asyncio.sleep(self._start + self._sent / kAudioRate - time.time())
        frame = av.AudioFrame(format="s16", layout="stereo", samples=kAudioSamples)
        for p in frame.planes:
            p.update(bytes(p.buffer_size))
        frame.sample_rate = kAudioRate
        return frame


class AudioShaper:
    """Turns a publisher's audio frames into 48 kHz stereo s16 frames of 20 ms."""

    def __init__(self):
        self._resampler = None
        self._pending = b""

    def shape(self, frame):
        if (frame.format.name == "s16" and frame.layout.name == "stereo"
                and frame.sample_rate == kAudioRate and frame.samples == kAudioSamples
                and not self._pending):
            return [frame]
        if self._resampler is None:
            self._resampler = av.AudioResampler(format="s16", layout="stereo", rate=kAudioRate)
        for out in self._resampler.resample(frame):
            self._pending += bytes(out.planes[0])[:out.samples * 4]
        frames = []
        while len(self._pending) >= kAudioBytes:
            f = av.AudioFrame(format="s16", layout="stereo", samples=kAudioSamples)
            f.planes[0].update(self._pending[:kAudioBytes])
            f.sample_rate = kAudioRate
            self._pending = self._pending[kAudioBytes:]
            frames.append(f)
        return frames


class Outlet(MediaStreamTrack):
    """The stream's track for one kind: the publisher's frames, else test media."""

    def __init__(self, stream, kind):
        super().__init__()
        self.kind = kind
        self._stream = stream
        self._frames = collections.deque(maxlen=1 if kind == "video" else kAudioQueue)
        self._wake = asyncio.Event()
        self._live = None  # the publish session feeding it, or None for test media
        self._test = None
        self._t0 = None
        self._pts = None
        self.sent = 0  # frames handed to the relay

    def feed(self, session, frame):
        if self._live is session:
            self._frames.append(frame)
            self._wake.set()

    def follow(self, session):
        """Takes its frames from this publish session from now on (None: test media)."""
        self._live = session
        self._frames.clear()
        if self._test is not None:
            self._test.stop()
            self._test = None
        self._wake.set()

    def _test_track(self):
        # A fresh one each time: an old one would burst to catch up with the clock.
        if self._test is None:
            self._test = AudioTestTrack() if self.kind == "audio" else VideoStreamTrack()
        return self._test

    def _stamp(self, frame):
        # Video on the clock, never repeating a time; audio sample after sample, only
        # jumping ahead after a pause (a switch, a silent source), never back.
        now = time.monotonic()
        if self._t0 is None:
            self._t0 = now
        if self.kind == "video":
            pts = int((now - self._t0) * kVideoClock)
            if self._pts is not None:
                pts = max(pts, self._pts + 1)
            frame.time_base = fractions.Fraction(1, kVideoClock)
        else:
            clock = int((now - self._t0) * kAudioRate)
            pts = clock
            if self._pts is not None:
                pts = self._pts + kAudioSamples
                if clock - pts > kAudioResync:
                    pts = clock
            frame.time_base = fractions.Fraction(1, kAudioRate)
        self._pts = pts
        frame.pts = pts
        return frame

    async def recv(self):
        while self.readyState == "live" and self._stream.subscribers:
            if self._live is None:
                test = self._test_track()
                try:
                    frame = await test.recv()
                except MediaStreamError:
                    continue  # a publisher came meanwhile
                if self._live is not None or test is not self._test:
                    continue
                origin = kTestOrigin
            elif self._frames:
                frame, origin = self._frames.popleft(), self._live.id
            else:
                self._wake.clear()
                try:
                    await asyncio.wait_for(self._wake.wait(), kIdleWait)
                except asyncio.TimeoutError:
                    pass
                continue
            self.sent += 1
            frame = self._stamp(frame)
            self._stream.note_origin(self.kind, frame.pts, origin)
            return frame
        # Stopped, or nobody left to read it: the MediaRelay's reader ends here (it
        # starts again with the next subscriber), and so does the test media.
        if self._test is not None:
            self._test.stop()
            self._test = None
        raise MediaStreamError

    def stop(self):
        super().stop()
        if self._test is not None:
            self._test.stop()
        self._wake.set()


class SubscriberTrack(MediaStreamTrack):
    """One subscribe session's view of an outlet; counts what it passed on."""

    def __init__(self, stream, kind, proxy):
        super().__init__()
        self.kind = kind
        self._stream = stream
        self._proxy = proxy
        self.relayed = 0
        self.test = 0
        self.source = None  # origin of the last frame: a publish session id or "test"

    async def recv(self):
        frame = await self._proxy.recv()
        self.source = self._stream.origin_of(self.kind, frame.pts)
        if self.source == kTestOrigin:
            self.test += 1
        else:
            self.relayed += 1
        return frame

    def stop(self):
        super().stop()
        self._proxy.stop()


class StreamRelay:
    """One stream id: its publisher (current and past), its outlets and subscribers."""

    def __init__(self, server, stream_id):
        self.server = server
        self.id = stream_id
        self.publisher = None
        # The latest publish session ids in the order they took over, and how many.
        self.publishers = collections.deque(maxlen=kPastPublishers)
        self.publish_count = 0
        self.received = {k: 0 for k in kKinds}  # frames from the current publisher
        self.last_video = None
        self.outlets = {k: Outlet(self, k) for k in kKinds}
        self.relay = MediaRelay()
        self.subscribers = {}  # session id -> {kind: SubscriberTrack}
        # (kind, pts) -> origin: the outlets' timestamps tell their frames apart.
        self._origins = collections.OrderedDict()

    def event(self, name, session, **fields):
        session.event(name, stream=self.id, **fields)

    def note_origin(self, kind, pts, origin):
        self._origins[(kind, pts)] = origin
        while len(self._origins) > 2 * kRecentFrames:
            self._origins.popitem(last=False)

    def origin_of(self, kind, pts):
        return self._origins.get((kind, pts))

    # ---- publishers --------------------------------------------------------------

    def publish(self, session, tracks):
        """The session's received tracks become the stream's source."""
        previous = self.publisher
        self.publisher = session
        self.publishers.append(session.id)
        self.publish_count += 1
        self.received = {k: 0 for k in kKinds}
        self.last_video = None
        kinds = {t.kind for t in tracks}
        for kind, outlet in self.outlets.items():
            outlet.follow(session if kind in kinds else None)
        for track in tracks:
            session.tasks.append(asyncio.ensure_future(self._pump(session, track)))
        self.event("publisher", session, previous=previous.id if previous else None)

    async def _pump(self, session, track):
        # Reads the publisher's track for as long as it lives, so that nothing piles
        # up in the receiver; only the current publisher's frames go out.
        shaper = AudioShaper() if track.kind == "audio" else None
        while True:
            try:
                frame = await track.recv()
            except MediaStreamError:
                break
            if self.publisher is not session:
                continue
            frames = shaper.shape(frame) if shaper is not None else [frame]
            for f in frames:
                self.received[track.kind] += 1
                if track.kind == "video":
                    self.last_video = f
                self.outlets[track.kind].feed(session, f)

    def unpublish(self, session):
        """The publish session is gone: test media, unless another took over."""
        if self.publisher is not session:
            return
        self.publisher = None
        self.last_video = None
        for outlet in self.outlets.values():
            outlet.follow(None)
        self.event("publisher_gone", session)

    # ---- subscribers -------------------------------------------------------------

    def subscribe(self, session, kind):
        # Video buffered too: a frame repaired late comes with the ones behind it, and
        # the latest-only hand-over dropped those, a gap in what the subscriber sees.
        proxy = self.relay.subscribe(self.outlets[kind], buffered=True)
        track = SubscriberTrack(self, kind, proxy)
        self.subscribers.setdefault(session.id, {})[kind] = track
        return track

    def unsubscribe(self, session):
        # Stopped at once: a sender of a failed connection reads no more, and the
        # relay would queue its audio for good.
        for track in self.subscribers.pop(session.id, {}).values():
            track.stop()

    # ---- inspection and end ------------------------------------------------------

    def describe(self):
        video = None
        frame = self.last_video
        if frame is not None:
            video = {"width": frame.width, "height": frame.height, "pixel": centre_pixel(frame)}
        return {"stream": self.id,
                "publisher": self.publisher.id if self.publisher else None,
                "publishers": list(self.publishers), "publish_count": self.publish_count,
                "received": dict(self.received),
                "sent": {k: o.sent for k, o in self.outlets.items()}, "video": video,
                "subscribers": {sid: {"relayed": {k: t.relayed for k, t in tracks.items()},
                                      "test": {k: t.test for k, t in tracks.items()},
                                      "source": {k: t.source for k, t in tracks.items()}}
                                for sid, tracks in self.subscribers.items()}}

    def stop(self):
        for outlet in self.outlets.values():
            outlet.stop()


def centre_pixel(frame):
    """[Y, U, V] of the frame's centre."""
    yuv = frame if frame.format.name == "yuv420p" else frame.reformat(format="yuv420p")
    x, y = yuv.width // 2, yuv.height // 2
    out = []
    for i, (px, py) in enumerate(((x, y), (x // 2, y // 2), (x // 2, y // 2))):
        plane = yuv.planes[i]
        out.append(bytes(plane)[py * plane.line_size + px])
    return out
