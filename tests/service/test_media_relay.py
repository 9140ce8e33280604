"""Self-test of the media relay: aiortc peers publish a solid colour and subscribe to the
stream through the room service (or media/offer), so the colour tells the publisher's
frames from test media.

Run: /usr/bin/python3 -B -m unittest service.test_media_relay   (from tests/)
"""
import asyncio
import fractions
import os
import sys
import unittest

import av
import numpy as np
import websockets

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from service import client  # noqa: E402
from service.key_frames import is_key_frame  # noqa: E402
from service.test_room_service import Member  # noqa: E402

kLong = 10.0
kPoll = 0.05
kRed, kBlue, kTestGreen = (220, 40, 40), (40, 40, 220), (0, 135, 0)
kPalette = {"red": kRed, "blue": kBlue, "green": kTestGreen}
kToneAmplitude = 8000
kShift = 1000  # the sequence jump a publisher makes: far past the receiver's buffer


def distinct_extension_ids(sdp):
    """aiortc keeps one header-extension map per bundled transport and numbers audio
    level and send time both 2, so its own audio breaks its video parsing; the engine's
    offers number them apart, as this does."""
    level = "urn:ietf:params:rtp-hdrext:ssrc-audio-level"
    return sdp.replace("a=extmap:2 " + level, "a=extmap:3 " + level)


def yuv_of(rgb):
    yuv = av.VideoFrame.from_ndarray(np.full((2, 2, 3), rgb, np.uint8),
                                     format="rgb24").reformat(format="yuv420p")
    return [bytes(p)[0] for p in yuv.planes]


def relay_shows(state, rgb):
    """Whether the relay's last frame of the publisher has this colour."""
    pixel = (state.get("video") or {}).get("pixel")
    return pixel is not None and all(abs(a - b) < 20 for a, b in zip(pixel, yuv_of(rgb)))


def is_rtcp(data):
    return 192 <= data[1] <= 208


def gate_rtp(sender, keep):
    """Sends the sender's RTP only where keep(seq, rtx) says so (rtx: a retransmission
    on the RTX stream, seq its original number); RTCP always."""
    transport = sender.transport
    send_rtp = transport._send_rtp

    async def gated(data):
        if not is_rtcp(data):
            ssrc = int.from_bytes(data[8:12], "big")
            if ssrc in (sender._ssrc, sender._rtx_ssrc):
                rtx = ssrc == sender._rtx_ssrc
                at = 12 + 4 * (data[0] & 0x0F)
                if data[0] & 0x10:  # header extension
                    at += 4 + 4 * int.from_bytes(data[at + 2:at + 4], "big")
                seq = int.from_bytes(data[at:at + 2] if rtx else data[2:4], "big")
                if not keep(seq, rtx):
                    return
        await send_rtp(data)

    transport._send_rtp = gated


def colour_name(rgb):
    best = min(kPalette, key=lambda n: sum((a - b) ** 2 for a, b in zip(kPalette[n], rgb)))
    close = sum((a - b) ** 2 for a, b in zip(kPalette[best], rgb)) < 60 ** 2
    return best if close else "other %s" % (rgb,)


async def until(check, what, timeout=kLong):
    """Polls: the peers share this loop, so a blocking wait on the service would stall them."""
    for _ in range(int(timeout / kPoll)):
        value = check()
        if value:
            return value
        await asyncio.sleep(kPoll)
    raise AssertionError("timed out waiting for " + what)


def tap_rtp(pc, kind, see):
    """Calls see(packet) for every RTP packet the peer's receiver of `kind` gets."""
    receiver = next(r for r in pc.getReceivers() if r.track.kind == kind)
    handle = receiver._handle_rtp_packet

    async def tapped(packet, arrival_time_ms):
        see(packet)
        await handle(packet, arrival_time_ms)

    receiver._handle_rtp_packet = tapped
    return receiver


class Watcher:
    """Reads a subscriber's received tracks: the last video frame's size and colour."""

    def __init__(self):
        self.video = []  # (width, height, colour name), the last ones
        self.audio = 0
        self.loudness = 0.0  # RMS of the last audio frame
        self.tasks = []

    def read(self, track):
        self.tasks.append(asyncio.ensure_future(self._read(track)))

    async def _read(self, track):
        from aiortc.mediastreams import MediaStreamError
        while True:
            try:
                frame = await track.recv()
            except MediaStreamError:
                return
            if track.kind == "audio":
                self.audio += 1
                samples = frame.to_ndarray().astype(np.float64)
                self.loudness = float(np.sqrt(np.mean(samples ** 2)))
                continue
            rgb = frame.to_ndarray(format="rgb24")[frame.height // 2, frame.width // 2]
            self.video.append((frame.width, frame.height, colour_name(tuple(int(c) for c in rgb))))
            del self.video[:-30]

    def last(self):
        return self.video[-1] if self.video else None

    def stop(self):
        for t in self.tasks:
            t.cancel()


class MediaRelayTest(unittest.IsolatedAsyncioTestCase):
    @classmethod
    def setUpClass(cls):
        import aiortc  # only these tests need it; loading takes a while
        from aiortc.mediastreams import AudioStreamTrack, VideoStreamTrack

        class ColourTrack(VideoStreamTrack):
            def __init__(self, rgb, width=320, height=240):
                super().__init__()
                self._size = (height, width)
                self.paint(rgb)

            def paint(self, rgb):
                picture = np.full(self._size + (3,), rgb, np.uint8)
                self._yuv = av.VideoFrame.from_ndarray(picture, format="rgb24").reformat(
                    format="yuv420p").to_ndarray()

            async def recv(self):
                pts, time_base = await self.next_timestamp()
                frame = av.VideoFrame.from_ndarray(self._yuv, format="yuv420p")
                frame.pts, frame.time_base = pts, time_base
                return frame

        class ToneTrack(AudioStreamTrack):
            """440 Hz at 48 kHz, 20 ms frames, paced as aiortc's silence."""

            async def recv(self):
                silent = await super().recv()  # the pacing and timestamps
                t = (silent.pts + np.arange(silent.samples)) / silent.sample_rate
                wave = (kToneAmplitude * np.sin(2 * np.pi * 440 * t)).astype(np.int16)
                frame = av.AudioFrame.from_ndarray(wave.reshape(1, -1), format="s16",
                                                   layout="mono")
                frame.pts, frame.sample_rate = silent.pts, silent.sample_rate
                frame.time_base = silent.time_base
                return frame

        cls.aiortc = aiortc
        cls.ColourTrack = ColourTrack
        cls.ToneTrack = ToneTrack
        cls.svc = client.ServiceProcess(["room", "media"]).start()

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    async def asyncSetUp(self):
        asyncio.get_running_loop().slow_callback_duration = 60
        self.pcs = []
        self.watchers = []

    async def asyncTearDown(self):
        for w in self.watchers:
            w.stop()
        for pc in self.pcs:
            await pc.close()

    def relay(self, stream):
        return self.svc.control("media/relay", stream=stream)

    async def publisher(self, rgb, audio_codec=None):
        """A peer sending a solid colour (320x240) and a tone; (pc, offer text)."""
        pc = self.aiortc.RTCPeerConnection()
        self.pcs.append(pc)
        pc.addTrack(self.ColourTrack(rgb))
        pc.addTrack(self.ToneTrack())
        if audio_codec is not None:
            audio = next(t for t in pc.getTransceivers() if t.kind == "audio")
            caps = self.aiortc.RTCRtpSender.getCapabilities("audio").codecs
            audio.setCodecPreferences([c for c in caps if c.name == audio_codec])
        await pc.setLocalDescription(await pc.createOffer())
        return pc, distinct_extension_ids(pc.localDescription.sdp)

    async def subscriber(self, video_codec=None):
        """A peer receiving audio and video; (pc, watcher, offer text)."""
        pc = self.aiortc.RTCPeerConnection()
        self.pcs.append(pc)
        watcher = Watcher()
        self.watchers.append(watcher)
        pc.on("track", watcher.read)
        video = pc.addTransceiver("video", direction="recvonly")
        if video_codec is not None:
            caps = self.aiortc.RTCRtpReceiver.getCapabilities("video").codecs
            video.setCodecPreferences([c for c in caps if c.name == video_codec])
        pc.addTransceiver("audio", direction="recvonly")
        await pc.setLocalDescription(await pc.createOffer())
        return pc, watcher, distinct_extension_ids(pc.localDescription.sdp)

    async def connect(self, pc, answer):
        await pc.setRemoteDescription(self.aiortc.RTCSessionDescription(sdp=answer,
                                                                        type="answer"))
        await until(lambda: pc.connectionState == "connected", "connection")

    async def offer(self, pc, sdp, stream, role):
        """Straight to the media server; the session id."""
        reply = self.svc.control("media/offer", sdp=sdp, stream=stream, role=role)
        await self.connect(pc, reply["sdp"])
        return reply["session"]

    async def test_subscriber_follows_the_publisher_through_a_restart(self):
        url = "ws://127.0.0.1:%d/" % self.svc.port("room")
        room = {"roomId": "relay1"}
        async with websockets.connect(url) as wa, websockets.connect(url) as wb:
            a, b = Member(wa), Member(wb)
            await a.call("joinRoom", dict(room, userId="a"))
            await b.call("joinRoom", dict(room, userId="b"))

            async def publish(rgb):
                pc, sdp = await self.publisher(rgb)
                pub = await a.call("publishStream", dict(
                    room, userId="a", streamId="cam-a",
                    options={"sdpOffer": sdp, "audio": True, "video": True}))
                await self.connect(pc, pub["result"]["sdpAnswer"])
                return pub["result"]["mediaSession"]

            first = await publish(kRed)
            spc, watcher, ssdp = await self.subscriber()
            sub = await b.call("subscribeStream", dict(
                room, userId="b", streamId="cam-a",
                options={"sdpOffer": ssdp, "audio": True, "video": True}))
            ssid = sub["result"]["mediaSession"]
            await self.connect(spc, sub["result"]["sdpAnswer"])
            await until(lambda: watcher.last() == (320, 240, "red"), "the publisher's red")
            await until(lambda: watcher.loudness > kToneAmplitude / 4, "the publisher's tone")
            state = self.relay("cam-a")
            self.assertEqual(state["publisher"], first)
            self.assertGreater(state["received"]["video"], 0)
            self.assertEqual((state["video"]["width"], state["video"]["height"]), (320, 240))
            mine = state["subscribers"][ssid]
            self.assertGreater(mine["relayed"]["video"], 0)
            self.assertGreater(mine["relayed"]["audio"], 0)
            self.assertEqual(mine["source"], {"audio": first, "video": first})

            # A restart on a new session: the subscriber, not renegotiated, follows.
            second = await publish(kBlue)
            await until(lambda: watcher.last() == (320, 240, "blue"), "the new publisher's blue")
            state = self.relay("cam-a")
            self.assertEqual(state["publishers"], [first, second])
            self.assertEqual(state["publisher"], second)
            self.assertEqual(state["subscribers"][ssid]["source"]["video"], second)
            users = self.svc.control("room/state", room="relay1")["room"]["users"]
            self.assertEqual(users["b"]["media"]["subscribe"], {"cam-a": ssid})
            self.assertEqual(spc.signalingState, "stable")
            events = self.svc.control("media/events", event="publisher", stream="cam-a")
            self.assertEqual([(e["session"], e["previous"]) for e in events["items"]],
                             [(first, None), (second, first)])
            await until(lambda: self.svc.control("media/session", session=first)["state"]
                        == "closed", "the old publish session closed")

            # No publisher: test media.
            await a.call("unpublishStream", dict(room, userId="a", streamId="cam-a"))
            await until(lambda: watcher.last() == (640, 480, "green"), "test media")
            await until(lambda: watcher.loudness < 1, "test media's silence")
            state = self.relay("cam-a")
            self.assertIsNone(state["publisher"])
            self.assertEqual(state["subscribers"][ssid]["source"], {"audio": "test",
                                                                    "video": "test"})
            gone = self.svc.control("media/events", event="publisher_gone", stream="cam-a")
            self.assertEqual([e["session"] for e in gone["items"]], [second])

    async def test_test_media_until_a_publisher_comes(self):
        spc, watcher, ssdp = await self.subscriber()
        ssid = await self.offer(spc, ssdp, "lonely", "subscribe")
        await until(lambda: watcher.last() == (640, 480, "green"), "test media")
        state = self.relay("lonely")
        self.assertIsNone(state["publisher"])
        self.assertGreater(state["subscribers"][ssid]["test"]["video"], 0)
        self.assertEqual(state["subscribers"][ssid]["relayed"]["video"], 0)
        pc, sdp = await self.publisher(kRed)
        sid = await self.offer(pc, sdp, "lonely", "publish")
        await until(lambda: watcher.last() == (320, 240, "red"), "the publisher's red")
        self.assertEqual(self.relay("lonely")["subscribers"][ssid]["source"]["video"], sid)
        # The relay's own look at the publisher's frames: its size and colour.
        pixel = self.relay("lonely")["video"]["pixel"]
        yuv = av.VideoFrame.from_ndarray(np.full((2, 2, 3), kRed, np.uint8),
                                         format="rgb24").reformat(format="yuv420p")
        want = [bytes(p)[0] for p in yuv.planes]
        for got, expected in zip(pixel, want):
            self.assertLess(abs(got - expected), 20, (pixel, want))
        self.svc.control("media/close", session=sid)
        await until(lambda: watcher.last() == (640, 480, "green"), "test media again")

        # Without subscribers the stream makes no media; the next one starts it again.
        self.svc.control("media/close", session=ssid)
        await until(lambda: not self.relay("lonely")["subscribers"], "the subscriber gone")
        sent = self.relay("lonely")["sent"]
        await asyncio.sleep(0.5)  # 15 test frames if it went on
        self.assertLessEqual(self.relay("lonely")["sent"]["video"], sent["video"] + 1)
        spc, watcher, ssdp = await self.subscriber()
        await self.offer(spc, ssdp, "lonely", "subscribe")
        await until(lambda: watcher.last() == (640, 480, "green"), "test media for the next")

    async def test_finished_sessions_are_released(self):
        # Each cycle publishes and subscribes once; the server keeps a summary of the
        # finished sessions, never their connections, tracks or relay entries.
        base = self.svc.control("media/live")
        kCycles = 30
        for i in range(kCycles):
            pc, sdp = await self.publisher(kRed)
            sid = await self.offer(pc, sdp, "cycle", "publish")
            spc, watcher, ssdp = await self.subscriber()
            ssid = await self.offer(spc, ssdp, "cycle", "subscribe")
            await until(lambda: watcher.last() is not None, "a frame")
            # Ended by the server, as unpublish, unsubscribe and leaving do; the
            # publisher first, once from its own end.
            self.svc.control("media/close", session=sid)
            await until(lambda: self.relay("cycle")["publisher"] is None, "publisher gone")
            self.svc.control("media/close", session=ssid)
            for p in (pc, spc):
                await p.close()
                self.pcs.remove(p)
            watcher.stop()
            self.watchers.remove(watcher)

        def released():
            now = self.svc.control("media/live")
            return (now["sessions"] <= base["sessions"]
                    and all(n <= base["objects"][k] for k, n in now["objects"].items()))

        await until(released, "the finished sessions released")
        state = self.relay("cycle")
        self.assertIsNone(state["publisher"])
        self.assertEqual(state["subscribers"], {})
        self.assertEqual(state["publish_count"], kCycles)
        self.assertLessEqual(len(state["publishers"]), kCycles)
        self.assertEqual(self.svc.control("media/session", session=sid)["state"], "closed")

    async def test_the_tone_crosses_whatever_the_publishers_audio_codec(self):
        # The subscriber's one encoder starts on test media (48 kHz stereo) and
        # keeps going on the publisher's decoded audio, whatever its rate.
        for codec in ("opus", "PCMU"):
            with self.subTest(codec):
                stream = "tone-" + codec
                spc, watcher, ssdp = await self.subscriber()
                ssid = await self.offer(spc, ssdp, stream, "subscribe")
                await until(lambda: watcher.audio > 5, "test audio")
                self.assertLess(watcher.loudness, 1)
                pc, sdp = await self.publisher(kRed, audio_codec=codec)
                self.assertIn(codec, sdp)
                sid = await self.offer(pc, sdp, stream, "publish")
                await until(lambda: watcher.loudness > kToneAmplitude / 4, "the tone")
                state = self.relay(stream)["subscribers"][ssid]
                self.assertEqual(state["source"]["audio"], sid)
                # 20 ms frames keep 48 kHz timestamps (960 apart) on the subscriber's leg.
                stamps = []
                tap_rtp(spc, "audio", lambda packet, stamps=stamps: stamps.append(packet.timestamp))
                await until(lambda: len(stamps) > 25, "audio going on")
                self.assertGreater(watcher.loudness, kToneAmplitude / 4)
                steps = sorted((b - a) & 0xFFFFFFFF for a, b in zip(stamps, stamps[1:]))
                self.assertEqual(steps[len(steps) // 2], 960, steps)

    async def test_receiving_leg_asks_again_until_a_key_frame_comes(self):
        pc, sdp = await self.publisher(kRed)
        video = next(s for s in pc.getSenders() if s.track.kind == "video")
        requests = []
        keyframe = video._send_keyframe

        def answer_but_the_first():
            requests.append(1)
            if len(requests) > 1:
                keyframe()

        video._send_keyframe = answer_but_the_first
        sid = await self.offer(pc, sdp, "gap", "publish")
        await until(lambda: self.relay("gap")["received"]["video"] > 10, "frames at the relay")
        self.assertEqual(self.svc.control("media/events", event="pli", session=sid)["items"], [])

        # Jump the video sequence numbers: the relay's receiver loses its place.
        transport = video.transport
        send_rtp = transport._send_rtp

        async def jump(data):
            if not (192 <= data[1] <= 208) and int.from_bytes(data[8:12], "big") == video._ssrc:
                seq = (int.from_bytes(data[2:4], "big") + kShift) & 0xFFFF
                data = data[:2] + seq.to_bytes(2, "big") + data[4:]
            await send_rtp(data)

        transport._send_rtp = jump

        def asks():
            items = self.svc.control("media/events", session=sid)["items"]
            return [(e["event"], e.get("repeat", e.get("asks"))) for e in items
                    if e["event"] in ("pli", "key_frame")]

        await until(lambda: "key_frame" in [e for e, _ in asks()], "a key frame")
        seen = asks()
        self.assertEqual(seen[:2], [("pli", 0), ("pli", 1)])
        # Asked until it came (a loaded machine may ask once more), then no more.
        answered = [e for e, _ in seen].index("key_frame")
        self.assertEqual(seen[answered], ("key_frame", answered))
        before = self.relay("gap")["received"]["video"]
        await until(lambda: self.relay("gap")["received"]["video"] > before + 30,
                    "frames after the key frame")  # 1 s: two intervals of asking
        self.assertEqual(asks(), seen[:answered + 1])
        self.assertEqual(len(requests), answered)  # each one reached the publisher

    async def test_receiving_leg_gets_past_a_packet_lost_for_good(self):
        class SlowTrack(self.ColourTrack):
            """A solid picture 4 times a second: one packet a frame, few a second."""

            async def recv(self):
                await asyncio.sleep(0.25)
                self.count = getattr(self, "count", 0) + 1
                out = av.VideoFrame.from_ndarray(self._yuv, format="yuv420p")
                out.pts, out.time_base = self.count * 22500, fractions.Fraction(1, 90000)
                return out

        pc = self.aiortc.RTCPeerConnection()
        self.pcs.append(pc)
        pc.addTrack(SlowTrack(kBlue))
        await pc.setLocalDescription(await pc.createOffer())
        video = pc.getSenders()[0]
        sid = await self.offer(pc, distinct_extension_ids(pc.localDescription.sdp), "lost",
                               "publish")
        await until(lambda: self.relay("lost")["received"]["video"] > 4, "frames at the relay")
        # One video packet from now on never arrives, nor any retransmission of it.
        transport = video.transport
        send_rtp = transport._send_rtp
        lost = {}

        def payload_start(data):
            start = 12 + 4 * (data[0] & 0x0F)
            if data[0] & 0x10:
                start += 4 + 4 * int.from_bytes(data[start + 2:start + 4], "big")
            return start

        async def drop(data):
            if not (192 <= data[1] <= 208):
                ssrc = int.from_bytes(data[8:12], "big")
                seq = int.from_bytes(data[2:4], "big")
                if ssrc == video._ssrc and lost.setdefault("seq", seq) == seq:
                    return
                start = payload_start(data)
                if ssrc == video._rtx_ssrc and \
                        int.from_bytes(data[start:start + 2], "big") == lost.get("seq"):
                    lost["resent"] = lost.get("resent", 0) + 1
                    return
            await send_rtp(data)

        transport._send_rtp = drop
        await until(lambda: "seq" in lost, "a packet to lose")
        before = self.relay("lost")["received"]["video"]
        # aiortc alone waits until 128 later packets came (half a minute at this rate);
        # the watch asks for a key frame and starts afresh with it.
        await until(lambda: self.relay("lost")["received"]["video"] > before + 8,
                    "frames past the lost packet", timeout=5.0)
        events = [e["event"] for e in self.svc.control("media/events", session=sid)["items"]]
        self.assertGreater(lost.get("resent", 0), 0)  # asked for again, lost again
        self.assertIn("pli", events)
        self.assertIn("key_frame", events)

    async def test_receiving_leg_passes_sparse_audio_at_once(self):
        # A publisher in silence sends one audio packet every 400 ms (DTX); each must
        # reach the relay as it comes, after a gap too (aiortc's own buffer held four
        # frames back: 1.7 s at that pace).
        pc, sdp = await self.publisher(kRed)
        audio = next(s for s in pc.getSenders() if s.track.kind == "audio")
        await self.offer(pc, sdp, "sparse", "publish")
        await until(lambda: self.relay("sparse")["received"]["audio"] > 10, "audio at the relay")
        gate = {"open": 0}

        def keep(seq, rtx):
            if gate["open"]:
                gate["open"] -= 1
                return True
            return False

        gate_rtp(audio, keep)
        await asyncio.sleep(0.1)  # what was on its way
        base = self.relay("sparse")["received"]["audio"]
        for n in range(1, 4):
            await asyncio.sleep(0.4)  # 20 packets dropped in between
            gate["open"] = 1
            await until(lambda: self.relay("sparse")["received"]["audio"] >= base + n,
                        "lone packet %d at the relay" % n, timeout=3)
        self.assertEqual(self.relay("sparse")["received"]["audio"], base + 3)

    async def test_receiving_leg_gives_up_a_gap_and_keeps_up(self):
        # Video packets lost for good (their retransmissions too, as when a publisher's
        # history no longer holds them): the relay asks for a key frame and goes on from
        # it, then keeps up (aiortc's own buffer waited 128 packets, then stayed that far
        # behind, handing on one frame per packet).
        pc, sdp = await self.publisher(kRed)
        track = next(t for t in (s.track for s in pc.getSenders()) if t.kind == "video")
        video = next(s for s in pc.getSenders() if s.track.kind == "video")
        sid = await self.offer(pc, sdp, "lost", "publish")
        await until(lambda: relay_shows(self.relay("lost"), kRed), "red at the relay")
        kLost = 30
        cut = {"first": None, "after": 0}

        def keep(seq, rtx):
            if cut["first"] is None:
                cut["first"] = seq
            offset = (seq - cut["first"]) & 0xFFFF
            if offset < kLost:
                return False
            if not rtx:
                if cut["after"] == 0:
                    track.paint(kBlue)  # frames after the gap are blue
                cut["after"] += 1
            return True

        gate_rtp(video, keep)
        await until(lambda: relay_shows(self.relay("lost"), kBlue), "blue at the relay")
        self.assertLess(cut["after"], 64, "packets sent after the gap before blue showed")
        asked = self.svc.control("media/events", event="pli", session=sid)["items"]
        self.assertGreaterEqual(len(asked), 1)
        mark = cut["after"]
        track.paint(kRed)
        await until(lambda: relay_shows(self.relay("lost"), kRed), "red again")
        self.assertLess(cut["after"] - mark, 16, "packets sent before the change showed")

    async def test_receiving_leg_takes_retransmissions_beside_a_fec_stream(self):
        # The engine's offers list a FEC stream beside media and RTX (three SSRCs in the
        # video section); lost packets come back as retransmissions and repair the gap,
        # with no key frame asked for.
        pc, sdp = await self.publisher(kRed)
        video = next(s for s in pc.getSenders() if s.track.kind == "video")
        fec = (video._ssrc + 1) & 0xFFFFFFFF
        sdp = sdp.replace("a=ssrc-group:FID %d %d\r\n" % (video._ssrc, video._rtx_ssrc),
                          "a=ssrc-group:FID %d %d\r\na=ssrc-group:FEC-FR %d %d\r\n"
                          "a=ssrc:%d cname:fec\r\n" % (video._ssrc, video._rtx_ssrc,
                                                        video._ssrc, fec, fec))
        self.assertIn("FEC-FR", sdp)
        sid = await self.offer(pc, sdp, "rtx", "publish")
        await until(lambda: self.relay("rtx")["received"]["video"] > 10, "frames at the relay")
        lost = {"first": None, "resent": 0}

        def keep(seq, rtx):
            if rtx:
                lost["resent"] += 1
                return True
            if lost["first"] is None:
                lost["first"] = seq
            return not 0 < (seq - lost["first"]) & 0xFFFF <= 3  # three lost once

        gate_rtp(video, keep)
        before = self.relay("rtx")["received"]["video"]
        await until(lambda: self.relay("rtx")["received"]["video"] > before + 30, "frames on")
        self.assertGreaterEqual(lost["resent"], 3)
        self.assertEqual(self.svc.control("media/events", event="pli", session=sid)["items"], [])

    async def test_receiving_leg_asks_for_a_key_frame_when_the_first_one_broke(self):
        # The first key frame's first packet never arrives, nor any resend of it: the
        # relay starts from a later packet, asks for nothing and decodes nothing.
        pc, sdp = await self.publisher(kBlue)
        video = next(s for s in pc.getSenders() if s.track.kind == "video")
        transport = video.transport
        send_rtp = transport._send_rtp
        lost = {}

        async def drop(data):
            if not (192 <= data[1] <= 208):
                ssrc = int.from_bytes(data[8:12], "big")
                seq = int.from_bytes(data[2:4], "big")
                if ssrc == video._ssrc and lost.setdefault("seq", seq) == seq:
                    return
                if ssrc == video._rtx_ssrc:
                    return
            await send_rtp(data)

        transport._send_rtp = drop
        sid = await self.offer(pc, sdp, "nokey", "publish")
        await until(lambda: self.relay("nokey")["received"]["video"] > 10,
                    "frames at the relay", timeout=5.0)
        events = [e["event"] for e in self.svc.control("media/events", session=sid)["items"]]
        self.assertIn("pli", events)
        self.assertIn("key_frame", events)

    async def test_receiving_leg_leaves_the_rate_to_its_publisher(self):
        # aiortc's estimate follows what arrives: as a cap it would hold the publisher
        # near its mean rate, and the publisher's encoder would drop frames at each burst.
        pc, sdp = await self.publisher(kRed)
        self.assertIn("abs-send-time", sdp)  # what aiortc's estimate is made from
        video = next(s for s in pc.getSenders() if s.track.kind == "video")
        handle = video._handle_rtcp_packet
        feedback = []

        async def note(packet):
            feedback.append(type(packet).__name__ + ":%d" % getattr(packet, "fmt", -1))
            await handle(packet)

        video._handle_rtcp_packet = note
        await self.offer(pc, sdp, "rate", "publish")
        await until(lambda: self.relay("rate")["received"]["video"] > 150, "frames at the relay")
        self.assertIn("RtcpRrPacket:-1", feedback)  # the reports do come
        self.assertNotIn("RtcpPsfbPacket:15", feedback)  # no REMB among them

    async def test_receiving_leg_asks_again_for_a_packet_still_missing(self):
        # One packet lost, and its first resend too: asked for once, it would never come
        # and the stream would wait for a key frame.
        pc, sdp = await self.publisher(kRed)
        video = next(s for s in pc.getSenders() if s.track.kind == "video")
        sid = await self.offer(pc, sdp, "nack-again", "publish")
        await until(lambda: self.relay("nack-again")["received"]["video"] > 10,
                    "frames at the relay")
        lost = {"seq": None, "resends": 0}

        def keep(seq, rtx):
            if lost["seq"] is None and not rtx:
                lost["seq"] = seq
                return False
            if rtx and seq == lost["seq"]:
                lost["resends"] += 1
                return lost["resends"] > 1
            return True

        gate_rtp(video, keep)
        await until(lambda: lost["resends"] >= 2, "the packet asked for again")
        before = self.relay("nack-again")["received"]["video"]
        await until(lambda: self.relay("nack-again")["received"]["video"] > before + 30,
                    "frames on")
        self.assertEqual(
            self.svc.control("media/events", event="pli", session=sid)["items"], [])

    async def test_sending_leg_passes_a_burst_of_frames_whole(self):
        # Frames repaired late come at once with the ones behind them; the subscriber
        # gets each of them, not only the newest.
        pc, sdp = await self.publisher(kRed)
        video = next(s for s in pc.getSenders() if s.track.kind == "video")
        await self.offer(pc, sdp, "burst", "publish")
        spc, watcher, ssdp = await self.subscriber()
        ssid = await self.offer(spc, ssdp, "burst", "subscribe")
        await until(lambda: len(watcher.video) > 0, "frames at the subscriber")
        transport = video.transport
        send_rtp = transport._send_rtp
        held = []

        async def holding(data):
            if held is not None and not is_rtcp(data) and \
                    int.from_bytes(data[8:12], "big") == video._ssrc:
                held.append(data)
                return
            await send_rtp(data)

        transport._send_rtp = holding
        await asyncio.sleep(0.5)  # the relay has sent on all it got before
        state = self.relay("burst")
        received, relayed = (state["received"]["video"],
                             state["subscribers"][ssid]["relayed"]["video"])
        burst, held = held, None
        for data in burst:
            await send_rtp(data)
        await asyncio.sleep(0.5)
        transport._send_rtp = send_rtp
        came = self.relay("burst")["received"]["video"] - received
        self.assertGreater(came, 5)
        # The newest may still be on its way to the encoder.
        sent_on = lambda: self.relay("burst")["subscribers"][ssid]["relayed"]["video"] - relayed
        await until(lambda: sent_on() >= came - 1, "every frame of the burst sent on", 3)

    async def test_sending_leg_answers_key_frame_requests(self):
        for codec in ("VP8", "H264"):
            with self.subTest(codec):
                stream = "kf-" + codec
                spc, watcher, ssdp = await self.subscriber(video_codec=codec)
                ssid = await self.offer(spc, ssdp, stream, "subscribe")
                await until(lambda: len(watcher.video) > 5, "frames")
                seen = []  # per video frame (RTP timestamp): whether it starts with a key frame

                def note(packet, seen=seen, codec=codec):
                    if not seen or seen[-1][0] != packet.timestamp:
                        seen.append((packet.timestamp, is_key_frame(codec, packet.payload)))

                receiver = tap_rtp(spc, "video", note)
                ssrc = receiver.getSynchronizationSources()[0].source
                await until(lambda: len(seen) > 5, "frames after the start")
                self.assertFalse(any(key for _, key in seen))
                for ask in range(3):
                    mark = len(seen)
                    await receiver._send_rtcp_pli(ssrc)
                    await until(lambda: len(seen) > mark + 4, "frames after request %d" % ask)
                    self.assertTrue(any(key for _, key in seen[mark:mark + 4]),
                                    "no key frame within 4 frames of request %d" % ask)
                got = self.svc.control("media/events", event="pli_received", session=ssid)
                self.assertEqual(len(got["items"]), 3)


if __name__ == "__main__":
    unittest.main()
