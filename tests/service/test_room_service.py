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


if __name__ == "__main__":
    unittest.main()
