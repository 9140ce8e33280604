"""An independent ICE agent (aioice, controlled, UDP on 127.0.0.1) for the
tests of our ICE transport, without the layers above it.

The lines are aiortc_common's (one JSON object each way, errors reported).
We print {"ice": {"ufrag", "pwd", "candidates": [...]}} once gathered, each
candidate as the value of an SDP "candidate:" line. The test sends its own
{"ice": ...}; we check towards it, print {"event": "connected", "local",
"remote"} ("ip:port" of the pair nominated to us) or an error, echo every
datagram back with {"event": "data", "len": n}, and answer {"report": true}
with {"event": "report", "nominated_pairs": n, "local", "remote"}: how many
pairs were ever nominated to us, and the one in use. We run until stdin
closes or the time limit passes.
"""

import asyncio

import aioice

import aiortc_common  # keeps gathering on 127.0.0.1
from aiortc_common import TIME_LIMIT_S, Lines, emit, report


def text(addr):
    return "%s:%d" % addr


def in_use(conn):
    pair = conn._nominated.get(1)
    return {"local": text(pair.local_addr), "remote": text(pair.remote_addr)} if pair else {}


async def echo(conn):
    while True:
        data = await conn.recv()
        emit({"event": "data", "len": len(data)})
        await conn.send(data)


async def serve():
    lines = await Lines.open()
    conn = aioice.Connection(ice_controlling=False, use_ipv6=False)
    await conn.gather_candidates()
    emit({"ice": {"ufrag": conn.local_username, "pwd": conn.local_password,
                  "candidates": [c.to_sdp() for c in conn.local_candidates]}})
    theirs = None
    while theirs is None:
        message = await lines.next()
        if message is None:
            return
        if isinstance(message.get("ice"), dict):
            theirs = message["ice"]
        else:
            report("expected our peer's ice")
    conn.remote_username = theirs.get("ufrag")
    conn.remote_password = theirs.get("pwd")
    for sdp in theirs.get("candidates", []):
        await conn.add_remote_candidate(aioice.Candidate.from_sdp(sdp))
    tasks = []
    try:
        await asyncio.wait_for(conn.connect(), TIME_LIMIT_S)
        emit(dict(event="connected", **in_use(conn)))
        tasks.append(asyncio.ensure_future(echo(conn)))
    except Exception as e:  # failed checks or the time limit
        report("ICE: %s" % e)
    try:
        while True:
            message = await asyncio.wait_for(lines.next(), TIME_LIMIT_S)
            if message is None:
                break
            if message.get("report"):
                nominated = sum(1 for p in conn._check_list if p.remote_nominated)
                emit(dict(event="report", nominated_pairs=nominated, **in_use(conn)))
    except asyncio.TimeoutError:
        pass
    finally:
        for task in tasks:
            task.cancel()
        await conn.close()


if __name__ == "__main__":
    asyncio.run(serve())
