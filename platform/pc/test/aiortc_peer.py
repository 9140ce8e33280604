"""An independent peer for the peer-connection tests with data channels.

The exchange over stdin/stdout is aiortc_common's; argv[1] says whether we
"offer" (with a channel "aio") or "answer" (the default). Events:
  {"event": "open", "label": ...}, {"event": "message", "label", "text"|"binary_len"},
  {"event": "close", "label": ...}.
Every text message is echoed back as "echo:" + text; every binary message is
echoed back unchanged. The text "close" makes us close that channel.
"""

import sys

import aiortc_common
from aiortc_common import emit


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


def main(role):
    def setup(pc, tasks):
        pc.on("datachannel", wire)
        if role == "offer":
            wire(pc.createDataChannel("aio"))

    aiortc_common.serve(setup, role=role)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "answer")
