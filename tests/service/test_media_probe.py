"""Self-test of the media component's probe servers: an aiortc peer stands in for the
engine's sniffer (the offer by HTTP, the replies to the pings).

Run: /usr/bin/python3 -B -m unittest service.test_media_probe   (from tests/)
"""
import asyncio
import json
import os
import sys
import unittest

import aiohttp

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from service import client  # noqa: E402

kLong = 10.0


class MediaProbeTest(unittest.IsolatedAsyncioTestCase):
    @classmethod
    def setUpClass(cls):
        import aiortc  # only these tests need it; loading takes a while
        cls.aiortc = aiortc
        cls.svc = client.ServiceProcess(["media"]).start()

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    async def asyncSetUp(self):
        asyncio.get_running_loop().slow_callback_duration = 60
        self.svc.control("reset")
        self.pcs = []

    async def asyncTearDown(self):
        for pc in self.pcs:
            await pc.close()

    async def sniff(self, path, reply=True):
        """Connects like the sniffer; (channel, received texts, closed future)."""
        pc = self.aiortc.RTCPeerConnection()
        self.pcs.append(pc)
        channel = pc.createDataChannel("probe_DTS", ordered=False)
        got = []
        closed = asyncio.get_running_loop().create_future()

        @channel.on("message")
        def on_message(text):
            got.append(text)
            doc = json.loads(text) if text.startswith("{") else {}  # echoes are plain text
            if reply and doc.get("method") == "sniffer":
                channel.send(json.dumps({"jsonrpc": doc["jsonrpc"], "id": doc["id"],
                                         "result": {"receiver": 1, "send": 2, "costTime": 1}}))

        @channel.on("close")
        def on_close():
            closed.done() or closed.set_result(True)

        await pc.setLocalDescription(await pc.createOffer())
        body = {"platform": "test", "style": 1,
                "session": {"sdp": pc.localDescription.sdp, "type": "offer"}}
        url = "http://127.0.0.1:%d%s" % (self.svc.port("media"), path)
        async with aiohttp.ClientSession() as http:
            async with http.post(url, data=json.dumps(body)) as resp:
                answer = json.loads(await resp.text())
        self.assertEqual(answer["code"], 0)
        await pc.setRemoteDescription(self.aiortc.RTCSessionDescription(
            sdp=answer["data"]["sdp"], type="answer"))
        for _ in range(200):
            if channel.readyState == "open":
                break
            await asyncio.sleep(0.05)
        self.assertEqual(channel.readyState, "open")
        return channel, got, closed

    async def messages(self, count):
        """Polls, for the test's own peer shares this loop: a blocking wait would stall it."""
        for _ in range(int(kLong / 0.05)):
            items = self.svc.control("media/messages")["items"]
            if len(items) >= count:
                return items
            await asyncio.sleep(0.05)
        return self.svc.control("media/messages")["items"]

    async def test_pings_rise_and_the_channel_closes_after_k(self):
        self.svc.control("media/probe", path="/p1", interval_ms=50, close_after_pings=3)
        channel, got, closed = await self.sniff("/p1")
        await asyncio.wait_for(closed, kLong)
        ids = [json.loads(t)["id"] for t in got]
        self.assertEqual(ids, [1, 2, 3])
        self.assertEqual({json.loads(t)["method"] for t in got}, {"sniffer"})
        # The replies are recorded, none is echoed.
        replies = await self.messages(3)
        self.assertEqual([r["json"]["id"] for r in replies], [1, 2, 3])
        self.assertEqual(len(got), 3)
        pings = self.svc.control("media/events", event="ping")["items"]
        self.assertEqual([p["id"] for p in pings], [1, 2, 3])
        self.assertEqual(len(self.svc.control("media/events", event="close_channel")["items"]), 1)

    async def test_close_after_ms_and_other_paths_are_no_probe(self):
        self.svc.control("media/probe", path="/p2", interval_ms=100, close_after_ms=450)
        channel, got, closed = await self.sniff("/p2")
        await asyncio.wait_for(closed, kLong)
        self.assertIn(len(got), (4, 5))  # at 0, 100, 200, 300, 400 ms (timers may lag)
        # Another path answers without pinging, and echoes.
        channel, got, closed = await self.sniff("/other", reply=False)
        channel.send("hi")
        for _ in range(100):
            if got:
                break
            await asyncio.sleep(0.02)
        self.assertEqual(got, ["echo:hi"])

    async def test_silent_probe_never_pings_and_keeps_the_channel(self):
        self.svc.control("media/probe", path="/quiet", silent=True)
        channel, got, closed = await self.sniff("/quiet")
        channel.send("anyone?")
        self.assertEqual([m["text"] for m in await self.messages(1)], ["anyone?"])
        await asyncio.sleep(0.6)
        self.assertEqual(got, [])
        self.assertFalse(closed.done())
        # Closing one channel leaves the connection up.
        sid = self.svc.control("media/session")["session"]
        self.assertEqual(self.svc.control("media/close_channel", session=sid)["label"],
                         "probe_DTS")
        await asyncio.wait_for(closed, kLong)
        self.assertEqual(self.svc.control("media/session", session=sid)["state"], "connected")

    async def test_echo_channel_closed_while_texts_arrive(self):
        """Texts that come while the server's close of the channel is under way are not
        echoed into the closing channel: the close completes, the connection stays."""
        channel, got, closed = await self.sniff("/echoing")
        sid = self.svc.control("media/session")["session"]

        # A burst, as the engine's reports after a reconnect: still arriving when the
        # server begins to close.
        for n in range(3000):
            channel.send("record %d %s" % (n, "x" * 200))
        await asyncio.sleep(0.05)
        self.svc.control("media/close_channel", session=sid)
        await asyncio.wait_for(closed, kLong)
        self.assertEqual(self.svc.control("media/session", session=sid)["state"], "connected")
        self.assertTrue(any(t.startswith("echo:") for t in got))

    async def test_bad_probe_settings_are_refused(self):
        for body in ({"path": "p"}, {"path": "/x", "interval_ms": 0},
                     {"path": "/x", "close_after_pings": "3"}, {"path": "/x", "silent": 1}):
            with self.assertRaises(Exception):
                self.svc.control("media/probe", **body)


if __name__ == "__main__":
    unittest.main()
