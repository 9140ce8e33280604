"""Consent freshness of the media server's ICE (aioice), kept by time.

aioice sends one unanswered-is-failed check every 4 to 6 s and drops the connection after
six failures in a row, wherever they fall: a link that comes back between losses keeps
working for the engine (our checks are answered), yet the server hangs up when its few
checks keep landing in the losses (five 5 s losses with a couple of seconds between did).
Here a failed check is tried again at once, and consent expires only when no check was
answered for the whole time aioice allows (its interval times its failure count, 30 s).
"""
import asyncio
import logging
import random

import aioice.ice
import aioice.stun

log = logging.getLogger("service.media")


async def _query_consent(self):
    loop = asyncio.get_running_loop()
    answered = loop.time()
    while True:
        interval = aioice.ice.CONSENT_INTERVAL
        await asyncio.sleep(interval * (0.8 + 0.4 * random.random()))
        expiry = interval * aioice.ice.CONSENT_FAILURES
        while self._nominated:
            start, ok = loop.time(), True
            for pair in list(self._nominated.values()):
                request = self.build_request(pair, nominate=False)
                try:
                    # One try: it times out after aioice's STUN RTO (500 ms).
                    await pair.protocol.request(
                        request, pair.remote_addr,
                        integrity_key=self.remote_password.encode("utf8"), retransmissions=0)
                except aioice.stun.TransactionError:
                    ok = False
            if ok:
                answered = loop.time()
                break
            if loop.time() - answered >= expiry:
                log.info("ICE consent expired: no check answered for %.1f s", expiry)
                self._query_consent_handle = None
                return await self.close()
            # An error answer comes at once: no faster than one try per RTO.
            await asyncio.sleep(max(0.0, aioice.stun.RETRY_RTO - (loop.time() - start)))


def install():
    aioice.ice.Connection.query_consent = _query_consent
