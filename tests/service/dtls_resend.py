"""DTLS handshakes of the media server (aiortc) that do not wait seconds on a lost flight.

aiortc leaves a lost handshake flight to OpenSSL's timer, one second and then doubling,
which it cannot shorten: under a few percent of loss a leg's handshake took 3 s, a third
of a short stream's life, while our engines resend after 100 ms. Here, while the
handshake runs, the last flight aiortc sent goes again as it was when nothing came or
went for a while (kFirstResendS, doubling up to kMaxResendS, at most kMaxResends times a
flight). A peer that had it drops the copy as a replay; one that lost it takes it.
OpenSSL's own timer runs on as before.
"""
import asyncio

from aiortc.rtcdtlstransport import RTCDtlsTransport, State
from OpenSSL import SSL

kFirstResendS = 0.15
kMaxResendS = 1.0
kMaxResends = 8


class _Flight:
    def __init__(self):
        self.datagrams = []
        self.resends = 0
        self.last_activity = None
        self.sealed = False  # a datagram came in since: the next send starts a new flight


def _flight(transport):
    f = getattr(transport, "_zelk_flight", None)
    if f is None:
        f = transport._zelk_flight = _Flight()
    return f


async def _write_ssl(self):
    # As aiortc's, but every datagram OpenSSL has waiting goes, and is kept as the flight.
    f = _flight(self)
    while True:
        try:
            data = self.ssl.bio_read(1500)
        except SSL.Error:
            data = b""
        if not data:
            return
        if not self.encrypted:
            if f.sealed:
                f.datagrams, f.resends, f.sealed = [], 0, False
            f.datagrams.append(data)
        f.last_activity = asyncio.get_running_loop().time()
        await self.transport._send(data)
        self._RTCDtlsTransport__tx_bytes += len(data)
        self._RTCDtlsTransport__tx_packets += 1


_aiortc_recv_next = RTCDtlsTransport._recv_next
_aiortc_start = RTCDtlsTransport.start


async def _recv_next(self):
    await _aiortc_recv_next(self)
    if not self.encrypted:
        f = _flight(self)
        f.last_activity = asyncio.get_running_loop().time()
        f.sealed = True


def due(f, now):
    """Whether the flight goes again now."""
    if not f.datagrams or f.resends >= kMaxResends or f.last_activity is None:
        return False
    wait = min(kFirstResendS * (2 ** f.resends), kMaxResendS)
    return now - f.last_activity >= wait


async def _watch(transport):
    loop = asyncio.get_running_loop()
    f = _flight(transport)
    while not transport.encrypted and transport._state in (State.NEW, State.CONNECTING):
        await asyncio.sleep(kFirstResendS / 3)
        now = loop.time()
        if transport.encrypted or not due(f, now):
            continue
        f.resends += 1
        f.last_activity = now
        for data in list(f.datagrams):
            await transport.transport._send(data)


async def _start(self, remoteParameters):
    watch = asyncio.ensure_future(_watch(self))
    try:
        await _aiortc_start(self, remoteParameters)
    finally:
        watch.cancel()


def install():
    RTCDtlsTransport._write_ssl = _write_ssl
    RTCDtlsTransport._recv_next = _recv_next
    RTCDtlsTransport.start = _start
