"""aiortc to aiortc over loopback: the reference of the peer-connection benchmarks.

Prints one JSON line: {"open_ms": median time from setRemoteDescription(answer)
to the offerer's data channel open, "bytes_per_s": throughput of 16 KiB
messages on a reliable ordered channel}.
"""

import asyncio
import json
import statistics
import sys
import time

import aioice.ice

aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

from aiortc import RTCPeerConnection  # noqa: E402

MESSAGE = 16 * 1024
HIGH_WATER = 1024 * 1024


async def connect():
    a, b = RTCPeerConnection(), RTCPeerConnection()
    channel = a.createDataChannel("bench")
    opened = asyncio.get_event_loop().create_future()
    channel.on("open", lambda: opened.done() or opened.set_result(time.monotonic()))
    remote = asyncio.get_event_loop().create_future()
    b.on("datachannel", lambda ch: remote.done() or remote.set_result(ch))
    await a.setLocalDescription(await a.createOffer())
    await b.setRemoteDescription(a.localDescription)
    await b.setLocalDescription(await b.createAnswer())
    start = time.monotonic()
    await a.setRemoteDescription(b.localDescription)
    t_open = await asyncio.wait_for(opened, 20)
    rch = await asyncio.wait_for(remote, 20)
    return a, b, channel, rch, (t_open - start) * 1000.0


async def throughput(total):
    a, b, ch, rch, _ = await connect()
    got = {"n": 0}
    done = asyncio.get_event_loop().create_future()

    def on_message(m):
        got["n"] += len(m)
        if got["n"] >= total and not done.done():
            done.set_result(time.monotonic())

    rch.on("message", on_message)
    payload = b"\x55" * MESSAGE
    start = time.monotonic()
    sent = 0
    while sent < total:
        while ch.bufferedAmount > HIGH_WATER:
            await asyncio.sleep(0.001)
        ch.send(payload)
        sent += MESSAGE
    end = await asyncio.wait_for(done, 60)
    await a.close()
    await b.close()
    return total / (end - start)


async def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 8 * 1024 * 1024
    times = []
    for _ in range(runs):
        a, b, _, _, ms = await connect()
        times.append(ms)
        await a.close()
        await b.close()
    rate = await throughput(total)
    print(json.dumps({"open_ms": statistics.median(times), "bytes_per_s": rate}))


if __name__ == "__main__":
    asyncio.run(main())
