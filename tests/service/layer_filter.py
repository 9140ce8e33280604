"""One layer of a layered (simulcast) publisher for the relay.

aiortc has no simulcast: every layer's packets reach the one video receiver and mix
their sequence numbers, so nothing decodes and it asks for key frames without end. For
a publish offer that sends layers, the filter passes one media SSRC: after a short
look at all of them, the one bringing the most bytes (the largest layer), and again
whenever another brings clearly more over a window (the engine turned that layer off
or down). Each choice asks for a key frame of the chosen layer.
"""
import time

kSettleS = 0.3  # looks at every layer before the first choice
kWindowS = 1.0
kSwitchRatio = 1.5  # another layer must bring this much more to be chosen instead


def offers_layers(sdp):
    """Whether the offer's video section sends simulcast layers."""
    for section in sdp.split("\nm=")[1:]:
        if section.startswith("video") and "\na=simulcast:" in section:
            return True
    return False


class LayerFilter:
    """Wraps a publish session's video receiver (outside its key-frame watch)."""

    def __init__(self, session, receiver, stream_id):
        self._session = session
        self._receiver = receiver
        self._stream = stream_id
        self._handle_rtp = receiver._handle_rtp_packet
        self._bytes = {}  # media ssrc -> payload bytes in the window
        self._window_start = None
        self._settled = False
        self.ssrc = None  # the layer passed on
        receiver._handle_rtp_packet = self._on_rtp

    def passes(self, ssrc):
        return ssrc == self.ssrc

    async def _on_rtp(self, packet, arrival_time_ms):
        codecs = getattr(self._receiver, "_RTCRtpReceiver__codecs", {})
        codec = codecs.get(packet.payload_type)
        if codec is None or codec.name.lower() == "rtx":
            await self._handle_rtp(packet, arrival_time_ms)  # aiortc sorts those out
            return
        now = time.monotonic()
        if self._window_start is None:
            self._window_start = now
        self._bytes[packet.ssrc] = self._bytes.get(packet.ssrc, 0) + len(packet.payload)
        span = kWindowS if self._settled else kSettleS
        if now - self._window_start >= span:
            await self._choose()
            self._bytes, self._window_start, self._settled = {}, now, True
        if packet.ssrc == self.ssrc:
            await self._handle_rtp(packet, arrival_time_ms)

    async def _choose(self):
        busiest = max(self._bytes, key=self._bytes.get)
        mine = self._bytes.get(self.ssrc, 0)
        if busiest == self.ssrc or (self.ssrc is not None
                                    and self._bytes[busiest] < mine * kSwitchRatio):
            return
        previous, self.ssrc = self.ssrc, busiest
        self._session.event("layer", stream=self._stream, ssrc=busiest, previous=previous,
                            layers=len(self._bytes))
        # Its packets so far were dropped: it starts again at a key frame.
        await self._receiver._send_rtcp_pli(busiest)
