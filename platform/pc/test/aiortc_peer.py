"""An independent peer for the peer-connection tests, driven over stdin/stdout.

One JSON object per line. The test sends {"type": "offer"|"answer", "sdp": ...};
we print {"type": "offer"|"answer", "sdp": ...} and events:
  {"event": "open", "label": ...}, {"event": "message", "label", "text"|"binary_len"},
  {"event": "close", "label": ...}, {"event": "connection", "state": ...}.
Every text message is echoed back as "echo:" + text; every binary message is
echoed back unchanged. The text "close" makes us close that channel.
"""

import asyncio
import json
import sys

import aioice.ice

# Stay on loopback: gather host candidates on 127.0.0.1 only.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

from aiortc import RTCPeerConnection, RTCSessionDescription  # noqa: E402

TIME_LIMIT_S = 60


def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def wire(channel):
    @channel.on("open")
    def on_open():
        emit({"event": "open", "label": channel.label})

    @channel.on("close")
    def on_close():
        emit({"event": "close", "label": channel.label})

    @channel.on("message")
    def on_message(message):
        if isinstance(message, str):
            emit({"event": "message", "label": channel.label, "text": message})
            if message == "close":
                channel.close()
            else:
                channel.send("echo:" + message)
        else:
            emit({"event": "message", "label": channel.label, "binary_len": len(message)})
            channel.send(message)

    if channel.readyState == "open":
        on_open()


async def read_line(loop):
    line = await loop.run_in_executor(None, sys.stdin.readline)
    if not line:
        return None
    return json.loads(line)


async def main(mode):
    loop = asyncio.get_event_loop()
    pc = RTCPeerConnection()

    @pc.on("connectionstatechange")
    async def on_state():
        emit({"event": "connection", "state": pc.connectionState})

    @pc.on("datachannel")
    def on_datachannel(channel):
        wire(channel)

    if mode == "offer":
        channel = pc.createDataChannel("aio")
        wire(channel)
        await pc.setLocalDescription(await pc.createOffer())
        emit({"type": "offer", "sdp": pc.localDescription.sdp})
        msg = await read_line(loop)
        await pc.setRemoteDescription(RTCSessionDescription(sdp=msg["sdp"], type=msg["type"]))
    else:
        msg = await read_line(loop)
        await pc.setRemoteDescription(RTCSessionDescription(sdp=msg["sdp"], type=msg["type"]))
        await pc.setLocalDescription(await pc.createAnswer())
        emit({"type": "answer", "sdp": pc.localDescription.sdp})

    # Run until the test closes our stdin or the time limit passes.
    try:
        await asyncio.wait_for(read_line(loop), TIME_LIMIT_S)
    except asyncio.TimeoutError:
        pass
    await pc.close()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1] if len(sys.argv) > 1 else "answer"))
