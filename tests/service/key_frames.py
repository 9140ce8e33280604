"""Key-frame requests on both legs of the media relay.

Receiving leg (a publish session): aiortc asks the publisher for a key frame (RTCP PLI)
when the sequence numbers jump; a lost answer would leave the stream broken, so the
watch asks again every interval until a key frame arrives (bounded). aiortc's reassembly
also waits for a packet lost for good (its retransmission lost too) until 128 later
packets have come, seconds at a low rate: packets coming with no frame completed for
kStallS count as a gap too, and the key frame asked for starts the reassembly afresh.
Sending leg (a subscribe session): a subscriber's PLI makes aiortc's encoder of that
session start a key frame. aiortc's H264 encoder ignores the request, so ours starts a
fresh encoding there (its first picture is an IDR picture).
"""
import asyncio
import logging
import time

import aiortc.rtcrtpsender
from aiortc.codecs import get_encoder
from aiortc.codecs.h264 import H264Encoder
from aiortc.jitterbuffer import JitterBuffer

log = logging.getLogger("service.media")

kAskInterval = 0.5  # s between requests while no key frame came
kMaxAsks = 20  # then give up on that gap (10 s)
kStallS = 0.6  # packets without a completed frame for this long: a gap


def _vp8_key(payload):
    if len(payload) < 1:
        return False
    b0, i = payload[0], 1
    if not b0 & 0x10 or b0 & 0x0F:  # not the start of partition 0
        return False
    if b0 & 0x80:
        if len(payload) < 2:
            return False
        x, i = payload[1], 2
        if x & 0x80:
            i += 2 if len(payload) > i and payload[i] & 0x80 else 1
        if x & 0x40:
            i += 1
        if x & 0x30:
            i += 1
    return len(payload) > i and not payload[i] & 0x01


def _h264_nal_types(payload):
    if not payload:
        return []
    kind = payload[0] & 0x1F
    if kind == 24:  # STAP-A
        out, i = [], 1
        while i + 2 < len(payload):
            size = int.from_bytes(payload[i:i + 2], "big")
            out.append(payload[i + 2] & 0x1F)
            i += 2 + size
        return out
    if kind == 28:  # FU-A: the type counts at the fragment that starts the unit
        return [payload[1] & 0x1F] if len(payload) > 1 and payload[1] & 0x80 else []
    return [kind]


def is_key_frame(codec_name, payload):
    """Whether an RTP payload of this codec starts a key frame."""
    name = codec_name.lower()
    if name == "vp8":
        return _vp8_key(payload)
    if name == "h264":
        return any(t in (5, 7) for t in _h264_nal_types(payload))
    return False


class KeyFrameWatch:
    """Wraps a video receiver of a publish session: records every key-frame request it
    sends and repeats it until the key frame comes."""

    def __init__(self, session, receiver, stream_id):
        self._session = session
        self._receiver = receiver
        self._stream = stream_id
        self._send_pli = receiver._send_rtcp_pli
        self._handle_rtp = receiver._handle_rtp_packet
        self._asked = {}  # ssrc -> requests sent since the gap
        self._task = None
        self.wanted = None  # ssrc -> whether its key frames still matter (one layer of several)
        self._last_frame = {}  # ssrc -> when reassembly last completed a frame
        self._keyed = set()  # ssrcs whose key frame started arriving: their frames decode
        receiver._send_rtcp_pli = self._on_pli
        receiver._handle_rtp_packet = self._on_rtp
        self._buffer = getattr(receiver, "_RTCRtpReceiver__jitter_buffer", None)
        # The stall watch and the reset at a key frame know aiortc's own buffer only;
        # a buffer of ours gives its gaps up by itself.
        if not isinstance(self._buffer, JitterBuffer):
            self._buffer = None
        if self._buffer is not None:
            self._buffer_add = self._buffer.add
            self._buffer.add = self._on_reassembly

    async def _on_pli(self, ssrc):
        asked = self._asked.get(ssrc, 0)
        self._asked[ssrc] = asked + 1
        self._session.event("pli", stream=self._stream, ssrc=ssrc, repeat=asked)
        await self._send_pli(ssrc)
        if self._task is None or self._task.done():
            self._task = asyncio.ensure_future(self._repeat())
            self._session.tasks.append(self._task)

    async def _on_rtp(self, packet, arrival_time_ms):
        codecs = getattr(self._receiver, "_RTCRtpReceiver__codecs", {})
        codec = codecs.get(packet.payload_type)
        key = codec is not None and is_key_frame(codec.name, packet.payload)
        if key:
            self._keyed.add(packet.ssrc)
        if key and packet.ssrc in self._asked and self._buffer is not None and \
                self._buffer._origin is not None:
            # What waits in the reassembly is of no use once the key frame comes.
            self._buffer.remove(self._buffer.capacity)
            self._buffer._origin = None
        await self._handle_rtp(packet, arrival_time_ms)
        if packet.ssrc not in self._asked:
            return
        if key:
            asks = self._asked.pop(packet.ssrc)
            self._session.event("key_frame", stream=self._stream, ssrc=packet.ssrc, asks=asks)

    def _on_reassembly(self, packet):
        pli, frame = self._buffer_add(packet)
        now = time.monotonic()
        last = self._last_frame.setdefault(packet.ssrc, now)
        # Frames before the first key frame (its first packets lost before the first
        # that came, so never asked for) do not decode: they are no progress.
        if frame is not None and packet.ssrc in self._keyed:
            self._last_frame[packet.ssrc] = now
        elif now - last > kStallS and packet.ssrc not in self._asked:
            self._last_frame[packet.ssrc] = now
            pli = True  # aiortc sends it, through _on_pli
        return pli, frame

    async def _repeat(self):
        for _ in range(kMaxAsks * 2):
            await asyncio.sleep(kAskInterval)
            if not self._asked:
                return
            for ssrc, asked in list(self._asked.items()):
                if self.wanted is not None and not self.wanted(ssrc):
                    del self._asked[ssrc]  # a layer no longer passed on
                elif asked >= kMaxAsks:
                    log.warning("session %s: no key frame after %d requests",
                                self._session.id, asked)
                    del self._asked[ssrc]
                else:
                    await self._on_pli(ssrc)


def watch_sender(session, sender, stream_id):
    """Records the key-frame requests a subscriber sends to one of our video senders."""
    keyframe = sender._send_keyframe

    def on_request():
        session.event("pli_received", stream=stream_id)
        keyframe()

    sender._send_keyframe = on_request


class KeyFrameH264Encoder(H264Encoder):
    def encode(self, frame, force_keyframe=False):
        if force_keyframe and self.codec is not None:
            self.codec = None  # made again at this frame, so it starts with an IDR picture
            self.buffer_data = b""
            self.buffer_pts = None
        return super().encode(frame, force_keyframe)


def _encoder(codec):
    if codec.mimeType.lower() == "video/h264":
        return KeyFrameH264Encoder()
    return get_encoder(codec)


def install():
    """Our senders answer key-frame requests in H264 too."""
    aiortc.rtcrtpsender.get_encoder = _encoder
