"""Publish legs: aiortc asks for a lost packet (RTCP NACK) once, when it sees the gap.
A sender may let one request go by (ours holds back a fresh packet's resend on a short
path, where it may still be on its way), or the resend may be lost too; asked once, the
packet never comes and the stream waits for a key frame. The watch asks again for what
is still missing every kRepeatS, at most kMaxAsks times a packet."""
import asyncio

kRepeatS = 0.05
kMaxAsks = 20  # a second of asking


class NackRepeat:
    def __init__(self, session, receiver):
        self._receiver = receiver
        self._generator = getattr(receiver, "_RTCRtpReceiver__nack_generator", None)
        self._asks = {}  # seq -> requests sent again
        self._ssrc = None
        self._handle_rtp = receiver._handle_rtp_packet
        receiver._handle_rtp_packet = self._on_rtp
        if self._generator is not None:
            session.tasks.append(asyncio.ensure_future(self._run()))

    async def _on_rtp(self, packet, arrival_time_ms):
        self._ssrc = packet.ssrc  # the media SSRC: retransmissions come unwrapped
        await self._handle_rtp(packet, arrival_time_ms)

    def due(self):
        """The missing packets to ask for again now; counts the asks."""
        missing = self._generator.missing
        for seq in [s for s in self._asks if s not in missing]:
            del self._asks[seq]
        wanted = sorted(s for s in missing if self._asks.get(s, 0) < kMaxAsks)
        for seq in wanted:
            self._asks[seq] = self._asks.get(seq, 0) + 1
        return wanted

    async def _run(self):
        while True:
            await asyncio.sleep(kRepeatS)
            wanted = self.due()
            if wanted and self._ssrc is not None:
                await self._receiver._send_rtcp_nack(self._ssrc, wanted)
