"""The media server's ICE consent (consent.py): two aioice connections on loopback, one's
packets cut in a pattern, on aioice's timings scaled down (checks every 100 ms, a try
20 ms, expiry after 600 ms unanswered).

Run: /usr/bin/python3 -B -m unittest service.test_consent   (from tests/)
"""
import asyncio
import os
import sys
import unittest

import aioice.ice
import aioice.stun

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from service import consent  # noqa: E402

kInterval, kRto = 0.1, 0.02  # s; expiry: kInterval * CONSENT_FAILURES (6)


class ConsentTest(unittest.IsolatedAsyncioTestCase):
    async def asyncSetUp(self):
        self.saved = (aioice.ice.get_host_addresses, aioice.ice.Connection.query_consent,
                      aioice.ice.CONSENT_INTERVAL, aioice.stun.RETRY_RTO)
        aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]
        consent.install()
        # Scaled before connecting: the consent task reads the interval as it starts.
        aioice.ice.CONSENT_INTERVAL, aioice.stun.RETRY_RTO = kInterval, kRto
        self.a = aioice.ice.Connection(ice_controlling=True)
        self.b = aioice.ice.Connection(ice_controlling=False)
        await asyncio.gather(self.a.gather_candidates(), self.b.gather_candidates())
        for me, other in ((self.a, self.b), (self.b, self.a)):
            me.remote_username, me.remote_password = other.local_username, other.local_password
            for c in other.local_candidates:
                await me.add_remote_candidate(c)
            await me.add_remote_candidate(None)
        await asyncio.gather(self.a.connect(), self.b.connect())
        self.up = True
        self.dropped = 0
        for protocol in self.b._protocols:
            send = protocol.send_stun

            def gated(message, addr, send=send):
                if self.up:
                    send(message, addr)
                else:
                    self.dropped += 1

            protocol.send_stun = gated

    async def asyncTearDown(self):
        (aioice.ice.get_host_addresses, aioice.ice.Connection.query_consent,
         aioice.ice.CONSENT_INTERVAL, aioice.stun.RETRY_RTO) = self.saved
        await asyncio.gather(self.a.close(), self.b.close())

    def alive(self):
        return bool(self.a._nominated) and bool(self.b._nominated)

    async def test_short_windows_between_losses_keep_consent(self):
        # Up 80 ms in every 400 ms, for 4 s: aioice's one try per interval mostly
        # lands in the losses and gave up after six; each window answers a try here.
        for _ in range(10):
            self.up = True
            await asyncio.sleep(0.08)
            self.up = False
            await asyncio.sleep(0.32)
            self.assertTrue(self.alive())
        self.assertGreater(self.dropped, 10)

    async def test_consent_expires_after_the_time_unanswered(self):
        loop = asyncio.get_running_loop()
        await asyncio.sleep(0.3)
        self.up = False
        cut = loop.time()
        while self.a._nominated and loop.time() - cut < 3:
            await asyncio.sleep(0.01)
        waited = loop.time() - cut
        self.assertFalse(self.a._nominated)
        # Not at the first unanswered check: the last answer came at most an interval
        # and a try before the cut.
        self.assertGreaterEqual(waited, kInterval * aioice.ice.CONSENT_FAILURES - 2 * kInterval)
        self.assertLess(waited, 1.5)


if __name__ == "__main__":
    unittest.main()
