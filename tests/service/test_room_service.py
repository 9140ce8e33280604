"""Self-test of the room service: two members over real WebSockets.

Run: /usr/bin/python3 -B -m unittest service.test_room_service   (from tests/)
"""
import asyncio
import json
import os
import sys
import unittest

import websockets

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from service import client  # noqa: E402

kLong = 5.0


class Member:
    def __init__(self, ws):
        self.ws = ws
        self.next_id = 0
        self.notes = []

    async def call(self, method, params):
        rid = self.next_id
        self.next_id += 1
        await self.ws.send(json.dumps({"jsonrpc": "2.0", "method": method, "params": params,
                                       "id": rid}))
        while True:
            msg = json.loads(await asyncio.wait_for(self.ws.recv(), kLong))
            if msg.get("id") == rid and "method" not in msg:
                return msg
            self.notes.append(msg)

    async def note(self, method):
        for i, m in enumerate(self.notes):
            if m["method"] == method:
                return self.notes.pop(i)
        while True:
            msg = json.loads(await asyncio.wait_for(self.ws.recv(), kLong))
            if msg.get("method") == method:
                return msg
            self.notes.append(msg)


class RoomServiceTest(unittest.IsolatedAsyncioTestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = client.ServiceProcess(["room:n1", "room:n2"]).start()

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    def url(self, node):
        return "ws://127.0.0.1:%d/" % self.svc.port(node)

    async def test_join_publish_move_and_leave(self):
        async with websockets.connect(self.url("n1")) as wa, \
                websockets.connect(self.url("n2")) as wb:
            a, b = Member(wa), Member(wb)
            ra = await a.call("joinRoom", {"roomId": "r1", "userId": "a", "info": {"n": 1}})
            self.assertTrue(ra["result"]["sessionId"])
            self.assertEqual(ra["result"]["value"], [])
            pub = await a.call("publishStream", {"roomId": "r1", "userId": "a",
                                                 "streamId": "s1",
                                                 "options": {"audio": True, "video": True}})
            self.assertIn("sdpAnswer", pub["result"])
            rb = await b.call("joinRoom", {"roomId": "r1", "userId": "b"})
            users = rb["result"]["value"]
            self.assertEqual([u["userId"] for u in users], ["a"])
            self.assertEqual(users[0]["streams"][0]["streamId"], "s1")
            self.assertEqual(rb["result"]["raw"]["streams"], ["s1"])
            self.assertEqual((await a.note("joinUser"))["params"]["userId"], "b")
            await b.call("sendMessage", {"roomId": "r1", "userId": "b", "msg": "hi"})
            self.assertEqual((await a.note("sendMessage"))["params"]["msg"], "hi")
            err = await b.call("queryUser", {"roomId": "r1", "userId": "x", "queryId": ["a"]})
            self.assertEqual(err["error"]["code"], 771)
            q = await b.call("queryUser", {"roomId": "r1", "userId": "b", "queryId": ["a", "z"]})
            self.assertEqual([u["userId"] for u in q["result"]["values"]], ["a"])
            moved = self.svc.control("room/move", room="r1", user="a", nodes=["n2"])
            self.assertEqual(moved["told"], ["a"])
            note = await a.note("changeSignalNode")
            self.assertEqual(note["params"]["nodes"][0]["url"], self.url("n2"))
            self.svc.control("room/stall", node="n1")
            await wa.send(json.dumps({"jsonrpc": "2.0", "method": "ping", "id": 99}))
            with self.assertRaises(asyncio.TimeoutError):
                await asyncio.wait_for(wa.recv(), 0.3)
            self.svc.control("room/stall", node="n1", on=False)
            await b.call("leaveRoom", {"roomId": "r1", "userId": "b"})
            self.assertEqual((await a.note("leaveUser"))["params"]["userId"], "b")
            state = self.svc.control("room/state", room="r1")["room"]
            self.assertEqual(list(state["users"]), ["a"])
            self.svc.control("room/close", room="r1")
            self.assertEqual((await a.note("roomClosed"))["params"]["roomId"], "r1")

    async def test_messages_wait_for_a_member_between_links(self):
        """A message for a member whose link dropped, or who is being moved, reaches it
        after its next syncRoom answer, in order; the room's state comes with that answer."""
        async with websockets.connect(self.url("n1")) as wa, \
                websockets.connect(self.url("n1")) as wb:
            a, b = Member(wa), Member(wb)
            await a.call("joinRoom", {"roomId": "r2", "userId": "a"})
            await b.call("joinRoom", {"roomId": "r2", "userId": "b"})
            await a.note("joinUser")
            self.svc.control("room/drop", room="r2", user="a", how="reset")
            for text in ("m1", "m2"):
                await b.call("sendMessage", {"roomId": "r2", "userId": "b", "msg": text})
            await b.call("publishStream", {"roomId": "r2", "userId": "b", "streamId": "sb",
                                           "options": {"video": True}})
            async with websockets.connect(self.url("n2")) as wa2:
                a2 = Member(wa2)
                sync = await a2.call("syncRoom", {"roomId": "r2", "userId": "a"})
                self.assertEqual(sync["result"]["raw"]["streams"], ["sb"])
                self.assertEqual([(await a2.note("sendMessage"))["params"]["msg"]
                                  for _ in range(2)], ["m1", "m2"])
                # Moved: what is sent meanwhile goes out after the sync on the new node.
                self.svc.control("room/move", room="r2", user="a", nodes=["n1"])
                await a2.note("changeSignalNode")
                await b.call("sendMessage", {"roomId": "r2", "userId": "b", "msg": "m3"})
                with self.assertRaises(asyncio.TimeoutError):
                    await asyncio.wait_for(a2.note("sendMessage"), 0.3)
                async with websockets.connect(self.url("n1")) as wa3:
                    a3 = Member(wa3)
                    await a3.call("syncRoom", {"roomId": "r2", "userId": "a"})
                    self.assertEqual((await a3.note("sendMessage"))["params"]["msg"], "m3")
                    # Linked again: messages go straight out.
                    await b.call("sendMessage", {"roomId": "r2", "userId": "b", "msg": "m4"})
                    self.assertEqual((await a3.note("sendMessage"))["params"]["msg"], "m4")
            self.svc.control("room/close", room="r2")


class RoomMediaForwardingTest(unittest.IsolatedAsyncioTestCase):
    """publishStream and subscribeStream offers reach the media component and its answers
    come back; a peer of aiortc stands in for the engine."""

    @classmethod
    def setUpClass(cls):
        import aiortc  # only these tests need it; loading takes a while
        cls.aiortc = aiortc
        cls.svc = client.ServiceProcess(["room", "media"]).start()

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    async def asyncSetUp(self):
        self.pcs = []

    async def asyncTearDown(self):
        for pc in self.pcs:
            await pc.close()

    async def offer(self, publish):
        """A publisher's (sends audio) or subscriber's (receives audio) offer with the
        stream's "_DTS" channel; (peer connection, channel, offer text)."""
        pc = self.aiortc.RTCPeerConnection()
        self.pcs.append(pc)
        channel = pc.createDataChannel("s1_DTS")
        if publish:
            pc.addTrack(self.aiortc.mediastreams.AudioStreamTrack())
        else:
            pc.addTransceiver("audio", direction="recvonly")
        await pc.setLocalDescription(await pc.createOffer())
        return pc, channel, pc.localDescription.sdp

    async def connect(self, pc, channel, answer):
        await pc.setRemoteDescription(self.aiortc.RTCSessionDescription(sdp=answer,
                                                                        type="answer"))
        for _ in range(200):  # 10 s at most
            if channel.readyState == "open":
                return
            await asyncio.sleep(0.05)
        self.fail("channel %s never opened (connection %s)" % (channel.label,
                                                               pc.connectionState))

    async def rpc(self, channel, method):
        """One JSON-RPC request on the stream's channel and the media server's answer."""
        got = asyncio.get_running_loop().create_future()
        channel.on("message", lambda m: got.done() or got.set_result(json.loads(m)))
        channel.send(json.dumps({"jsonrpc": "2.0", "id": 7, "method": method, "params": {}}))
        return await asyncio.wait_for(got, kLong)

    async def test_publish_and_subscribe_reach_the_media_server(self):
        url = "ws://127.0.0.1:%d/" % self.svc.port("room")
        async with websockets.connect(url) as wa, websockets.connect(url) as wb:
            a, b = Member(wa), Member(wb)
            await a.call("joinRoom", {"roomId": "m1", "userId": "a"})
            await b.call("joinRoom", {"roomId": "m1", "userId": "b"})
            pc, channel, sdp = await self.offer(publish=True)
            pub = await a.call("publishStream", {
                "roomId": "m1", "userId": "a", "streamId": "s1",
                "options": {"sdpOffer": sdp, "audio": True, "video": False}})
            result = pub["result"]
            self.assertIn("a=candidate:", result["sdpAnswer"])
            sid = result["mediaSession"]
            session = self.svc.control("media/session", session=sid)
            self.assertEqual(session["offer"], sdp)
            self.assertEqual(session["answer"], result["sdpAnswer"])
            # The announcement carries the stream's parameters, not the offer.
            note = await b.note("publishStream")
            self.assertNotIn("sdpOffer", note["params"]["params"])
            await self.connect(pc, channel, result["sdpAnswer"])
            answer = await self.rpc(channel, "setrate")
            self.assertEqual(answer, {"jsonrpc": "2.0", "id": 7, "result": {}})
            seen = self.svc.control("media/wait", what="message", session=sid,
                                    method="setrate")
            self.assertTrue(seen["reached"])

            spc, schannel, ssdp = await self.offer(publish=False)
            sub = await b.call("subscribeStream", {
                "roomId": "m1", "userId": "b", "streamId": "s1",
                "options": {"sdpOffer": ssdp, "audio": True, "video": False}})
            ssid = sub["result"]["mediaSession"]
            self.assertNotEqual(ssid, sid)
            await self.connect(spc, schannel, sub["result"]["sdpAnswer"])
            users = self.svc.control("room/state", room="m1")["room"]["users"]
            self.assertEqual(users["a"]["media"]["publish"], {"s1": sid})
            self.assertEqual(users["b"]["media"]["subscribe"], {"s1": ssid})

            # Unsubscribing closes the subscriber's media session.
            await b.call("unsubscribeStream", {"roomId": "m1", "userId": "b", "streamId": "s1"})
            closed = self.svc.control("media/wait", what="event", session=ssid,
                                      event="connection", state="closed")
            self.assertTrue(closed["reached"])

    async def test_refused_offer_publishes_nothing(self):
        url = "ws://127.0.0.1:%d/" % self.svc.port("room")
        async with websockets.connect(url) as wa, websockets.connect(url) as wb:
            a, b = Member(wa), Member(wb)
            await a.call("joinRoom", {"roomId": "m2", "userId": "a"})
            await b.call("joinRoom", {"roomId": "m2", "userId": "b"})
            cases = [("not sdp", "v=0\r\nm=oops\r\n"),
                     ("no transport", "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                                      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n")]
            for name, offer in cases:
                with self.subTest(name):
                    pub = await a.call("publishStream", {
                        "roomId": "m2", "userId": "a", "streamId": "bad",
                        "options": {"sdpOffer": offer}})
                    self.assertEqual(pub["error"]["code"], 502, pub)
            users = self.svc.control("room/state", room="m2")["room"]["users"]
            self.assertEqual(users["a"]["streams"], {})
            self.assertEqual(users["a"]["media"]["publish"], {})
            # b was told of nothing: the next note is the one we cause now.
            await a.call("sendMessage", {"roomId": "m2", "userId": "a", "msg": "after"})
            self.assertEqual((await b.note("sendMessage"))["params"]["msg"], "after")
            self.assertEqual([m["method"] for m in b.notes], [])

    async def test_without_an_offer_the_placeholder_answer_stays(self):
        url = "ws://127.0.0.1:%d/" % self.svc.port("room")
        async with websockets.connect(url) as wa:
            a = Member(wa)
            await a.call("joinRoom", {"roomId": "m3", "userId": "a"})
            pub = await a.call("publishStream", {"roomId": "m3", "userId": "a",
                                                 "streamId": "s1", "options": {"audio": True}})
            self.assertTrue(pub["result"]["sdpAnswer"].startswith("v=0"))
            self.assertNotIn("mediaSession", pub["result"])


if __name__ == "__main__":
    unittest.main()
