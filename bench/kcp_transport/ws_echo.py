#!/usr/bin/python3
"""WebSocket echo server for the KCP benchmark's reference (TCP) path.

Usage: ws_echo.py HOST PORT. Prints "ready" once listening; ends when stdin closes.
"""
import asyncio
import sys

import websockets


async def echo(ws, path=None):
    async for message in ws:
        await ws.send(message)


async def main(host, port):
    async with websockets.serve(echo, host, port, max_size=None, ping_interval=None,
                                compression=None):
        print("ready", flush=True)
        loop = asyncio.get_running_loop()
        reader = asyncio.StreamReader()
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        while await reader.read(4096):
            pass


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], int(sys.argv[2])))
