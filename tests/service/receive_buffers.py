"""Packet buffers of the relay's receiving legs (publish sessions), in place of aiortc's.

aiortc's buffers suit a player, not a relay that should pass media on as it comes:
- audio waits for four later frames before it hands one on: a publisher sending silence
  as one packet every 400 ms (Opus DTX) waits 1.7 s, after a gap and always;
- video waits on a gap the publisher can no longer resend until 128 packets later, then
  hands on one frame per arriving packet, so the relay stays that far behind for good.
Here each frame goes on once it is complete, every complete one at once (audio: each
packet is a whole frame). A video gap still open after kGapWait is given up: what was
held is dropped, a key frame is asked for (the key-frame watch repeats the request) and
frames pass again from the next key frame. Retransmissions are mapped from the offer
(map_retransmissions), which aiortc does only for sections of exactly two SSRCs.
"""
import time

from aiortc.jitterbuffer import JitterFrame
from aiortc.utils import uint16_add

from .key_frames import is_key_frame

# s a video gap may stay open for a retransmission: our publishers hold a fresh
# packet's resend 150 ms on a short path, and a resend may be lost too.
kGapWait = 0.5
kMaxHeld = 512  # video packets held at most, and how far ahead one may jump
kMaxMisorder = 100  # packets this far behind are late; further: the numbering restarted


def _behind(seq, ref):
    """How far seq is behind ref (0 when it is not)."""
    d = uint16_add(ref, -seq)
    return d if 0 < d < 0x8000 else 0


class AudioBuffer:
    """Hands on every packet at once; a late or repeated one is dropped."""

    def __init__(self):
        self._last = None

    def add(self, packet):
        seq = packet.sequence_number
        if self._last is not None:
            late = _behind(seq, self._last) or (seq == self._last)
            if late and uint16_add(self._last, -seq) < kMaxMisorder:
                return False, None
        self._last = seq
        return False, JitterFrame(data=packet._data, timestamp=packet.timestamp)


class VideoBuffer:
    """Frames in order, each as soon as its packets are all in (the marker bit, or the next
    frame begun). `is_key(packet)`: whether the packet starts a key frame. `deliver(frame)`
    takes the complete frames before the last one of an add; that one is returned, so the
    decoder gets them in order."""

    def __init__(self, is_key, deliver, clock=time.monotonic):
        self._is_key = is_key
        self._deliver = deliver
        self._clock = clock
        self._held = {}  # sequence number -> packet
        self._next = None  # the first sequence number not handed on
        self._newest = -1  # how far past _next the newest held packet is; -1: none held
        self._gap_since = None
        self._want_key = True  # frames before the first key frame do not decode
        self._asked_first = False

    def add(self, packet):
        seq = packet.sequence_number
        if self._next is None:
            self._next = seq
        pli = False
        late = _behind(seq, self._next)
        if late and late < kMaxMisorder:
            return False, None  # handed on or given up already
        ahead = uint16_add(seq, -self._next)
        if late or ahead >= kMaxHeld:
            # The numbering restarted, or too much is missing: start over from a key frame.
            self._held.clear()
            self._next, self._newest, ahead = seq, 0, 0
            self._want_key, self._gap_since, pli = True, None, True
        self._held[seq] = packet
        self._newest = max(self._newest, ahead)
        frames = []
        while True:
            if self._want_key and not self._skip_to_key():
                if not self._asked_first:
                    self._asked_first, pli = True, True
                break
            frame = self._take_frame()
            if frame is not None:
                frames.append(frame)
                self._gap_since = None
                continue
            if len(self._held) > self._newest:
                break  # nothing missing: the frame is still arriving
            now = self._clock()
            if self._gap_since is None:
                self._gap_since = now
            if now - self._gap_since < kGapWait:
                break
            self._want_key, self._gap_since, pli = True, None, True
        for frame in frames[:-1]:
            self._deliver(frame)
        return pli, frames[-1] if frames else None

    def _advance(self, seq):
        self._newest -= uint16_add(seq, -self._next)
        self._next = seq

    def _skip_to_key(self):
        """Drops held packets up to the first that starts a key frame; False without one."""
        for i in range(self._newest + 1):
            seq = uint16_add(self._next, i)
            p = self._held.get(seq)
            if p is None:
                continue
            if self._is_key(p):
                self._advance(seq)
                self._want_key = False
                return True
            del self._held[seq]
        self._advance(uint16_add(self._next, self._newest + 1))  # all dropped
        return False

    def _take_frame(self):
        first = self._held.get(self._next)
        if first is None:
            return None
        parts, seq = [], self._next
        while len(parts) <= self._newest:
            p = self._held.get(seq)
            if p is None:
                return None
            if p.timestamp != first.timestamp:
                break
            parts.append(p)
            seq = uint16_add(seq, 1)
            if p.marker:
                break
        else:
            return None  # the last held packet may not end its frame yet
        for p in parts:
            del self._held[p.sequence_number]
        self._advance(seq)
        return JitterFrame(data=b"".join(p._data for p in parts), timestamp=first.timestamp)


def map_retransmissions(receiver, offer):
    """Tells a video receiver which SSRC retransmits which (the offer's FID groups): aiortc
    reads them only from a section of exactly two SSRCs, so with a FEC stream listed too it
    dropped every retransmission."""
    rtx = receiver._RTCRtpReceiver__rtx_ssrc
    for section in offer.split("\nm=")[1:]:
        if not section.startswith("video"):
            continue
        for line in section.splitlines():
            if line.startswith("a=ssrc-group:FID "):
                ssrcs = line.split()[1:]
                if len(ssrcs) == 2:
                    rtx.setdefault(int(ssrcs[1]), int(ssrcs[0]))


def install(receiver):
    """Gives a receiver of a publish session these buffers."""
    if receiver.track.kind == "audio":
        receiver._RTCRtpReceiver__jitter_buffer = AudioBuffer()
        return
    current = {}

    def codec_of(pt):
        return receiver._RTCRtpReceiver__codecs.get(pt)

    def is_key(packet):
        codec = codec_of(packet.payload_type)
        return codec is not None and is_key_frame(codec.name, packet.payload)

    def deliver(frame):
        # As the receiver does with the frame an add returns.
        codec = codec_of(current.get("pt"))
        if codec is None or not receiver._RTCRtpReceiver__decoder_thread:
            return
        frame.timestamp = receiver._RTCRtpReceiver__timestamp_mapper.map(frame.timestamp)
        receiver._RTCRtpReceiver__decoder_queue.put((codec, frame))

    buffer = VideoBuffer(is_key, deliver)
    add = buffer.add

    def tracked_add(packet):
        current["pt"] = packet.payload_type
        return add(packet)

    buffer.add = tracked_add
    receiver._RTCRtpReceiver__jitter_buffer = buffer
