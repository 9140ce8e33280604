"""The media server's DTLS handshake resends (dtls_resend.py): two aiortc DTLS transports
over an in-memory pair that loses chosen datagrams of the handshake.

Run: /usr/bin/python3 -B -m unittest service.test_dtls_resend   (from tests/)
"""
import asyncio
import os
import sys
import time
import unittest

from aiortc.rtcdtlstransport import RTCCertificate, RTCDtlsTransport

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from service import dtls_resend  # noqa: E402

_SAVED = (RTCDtlsTransport._write_ssl, RTCDtlsTransport._recv_next, RTCDtlsTransport.start)


class LossyIce:
    """One end of an in-memory datagram pair; `lose(n)` says whether its n-th sent
    datagram (from 0) is lost."""

    def __init__(self, role, lose):
        self.role = role
        self.state = "completed"
        self.peer = None
        self.sent = 0
        self.lost = 0
        self._lose = lose
        self._queue = asyncio.Queue()

    async def _send(self, data):
        n, self.sent = self.sent, self.sent + 1
        if self._lose(n):
            self.lost += 1
        else:
            self.peer._queue.put_nowait(data)

    async def _recv(self):
        return await self._queue.get()


class DtlsResendTest(unittest.IsolatedAsyncioTestCase):
    def tearDown(self):
        RTCDtlsTransport._write_ssl, RTCDtlsTransport._recv_next, RTCDtlsTransport.start = _SAVED

    async def handshake(self, lose_server, lose_client):
        server_ice = LossyIce("controlling", lose_server)
        client_ice = LossyIce("controlled", lose_client)
        server_ice.peer, client_ice.peer = client_ice, server_ice
        server = RTCDtlsTransport(server_ice, [RTCCertificate.generateCertificate()])
        client = RTCDtlsTransport(client_ice, [RTCCertificate.generateCertificate()])
        start = time.monotonic()
        await asyncio.wait_for(asyncio.gather(
            server.start(client.getLocalParameters()),
            client.start(server.getLocalParameters())), timeout=10)
        took = time.monotonic() - start
        self.assertEqual(("connected", "connected"), (server.state, client.state))
        self.assertGreater(server_ice.lost + client_ice.lost, 0)
        await asyncio.gather(server.stop(), client.stop())
        return took

    async def test_a_lost_flight_goes_again_within_a_fraction_of_openssls_second(self):
        cases = [
            ("the client's hello", lambda n: False, lambda n: n == 0),
            ("the server's first flight", lambda n: n == 0, lambda n: False),
            ("the client's last flight", lambda n: False, lambda n: n == 1),
            ("the server's hello twice", lambda n: n < 2, lambda n: False),
        ]
        for name, lose_server, lose_client in cases:
            with self.subTest(name, resends=False):
                # OpenSSL's own first wait: one second.
                self.assertGreaterEqual(await self.handshake(lose_server, lose_client), 0.9)
        dtls_resend.install()
        for name, lose_server, lose_client in cases:
            with self.subTest(name, resends=True):
                self.assertLess(await self.handshake(lose_server, lose_client), 0.8)


if __name__ == "__main__":
    unittest.main()
