"""The offer aiortc is handed: FEC SSRCs out, the RTX SSRC second, so aiortc maps the
retransmissions (checked through aiortc's own reading of the description).

Run: /usr/bin/python3 -B -m unittest service.test_offer_ssrcs   (from tests/)
"""
import asyncio
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import aioice.ice  # noqa: E402

aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

from aiortc import RTCPeerConnection, RTCSessionDescription  # noqa: E402

from service import offer_ssrcs  # noqa: E402

kMedia, kRtx, kFec = "1185015684", "2697035134", "4132885130"


def video_offer(ssrc_lines):
    """A video offer the way the engine writes it: VP8 with RTX, FlexFEC, then SSRCs."""
    return "\r\n".join([
        "v=0", "o=- 1 2 IN IP4 127.0.0.1", "s=-", "t=0 0", "a=group:BUNDLE 0",
        "a=msid-semantic: WMS s",
        "m=video 9 UDP/TLS/RTP/SAVPF 96 97 35", "c=IN IP4 0.0.0.0", "a=rtcp:9 IN IP4 0.0.0.0",
        "a=ice-ufrag:abcd", "a=ice-pwd:abcdefghijklmnopqrstuvwx",
        "a=fingerprint:sha-256 " + ":".join(["AB"] * 32), "a=setup:actpass", "a=mid:0",
        "a=sendonly", "a=rtcp-mux", "a=rtpmap:96 VP8/90000", "a=rtcp-fb:96 nack",
        "a=rtcp-fb:96 nack pli", "a=rtpmap:97 rtx/90000", "a=fmtp:97 apt=96",
        "a=rtpmap:35 flexfec-03/90000", "a=fmtp:35 repair-window=10000000"] +
        ssrc_lines) + "\r\n"


kEngineLines = ["a=ssrc-group:FID %s %s" % (kMedia, kRtx),
                "a=ssrc-group:FEC-FR %s %s" % (kMedia, kFec),
                "a=ssrc:%s cname:c" % kMedia, "a=ssrc:%s cname:c" % kRtx,
                "a=ssrc:%s cname:c" % kFec]


def rtx_mapping(sdp):
    """{media SSRC: RTX SSRC} as aiortc reads `sdp` for its receiver."""
    async def read():
        pc = RTCPeerConnection()
        try:
            await pc.setRemoteDescription(RTCSessionDescription(sdp=sdp, type="offer"))
            transceiver = pc.getTransceivers()[0]
            params = pc._RTCPeerConnection__remoteRtp(transceiver)
            return {e.ssrc: e.rtx.ssrc if e.rtx else None for e in params.encodings}
        finally:
            await pc.close()
    return asyncio.run(read())


class OfferSsrcsTest(unittest.TestCase):
    def test_aiortc_maps_the_retransmissions_only_after_the_fixup(self):
        cases = [
            # (what the section lists, RTX SSRC aiortc maps before, after)
            ("media, rtx, fec", kEngineLines, None, int(kRtx)),
            ("rtx listed before media", [kEngineLines[0], kEngineLines[2].replace(kMedia, kRtx),
                                         kEngineLines[2]], None, int(kRtx)),
            ("media and rtx only", kEngineLines[:1] + kEngineLines[2:4], int(kRtx), int(kRtx)),
        ]
        for name, lines, before, after in cases:
            with self.subTest(name):
                offer = video_offer(lines)
                self.assertEqual(before, rtx_mapping(offer).get(int(kMedia)))
                fixed = offer_ssrcs.for_aiortc(offer)
                self.assertEqual(after, rtx_mapping(fixed).get(int(kMedia)))

    def test_only_the_fec_lines_go(self):
        fixed = offer_ssrcs.for_aiortc(video_offer(kEngineLines))
        self.assertNotIn("FEC-FR", fixed)
        self.assertNotIn(kFec, fixed)
        self.assertIn("a=ssrc-group:FID %s %s" % (kMedia, kRtx), fixed)
        self.assertIn("a=rtpmap:35 flexfec-03/90000", fixed)
        plain = video_offer([])
        self.assertEqual(plain, offer_ssrcs.for_aiortc(plain))


if __name__ == "__main__":
    unittest.main()
