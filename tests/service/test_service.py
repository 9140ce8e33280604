"""Self-test of the local service: real clients against every component and command.

Run: /usr/bin/python3 -B -m unittest service.test_service   (from tests/)
"""
import asyncio
import base64
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import unittest

import aiohttp
import websockets

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from service import client, wsframes  # noqa: E402

kComponents = ["ws", "wss", "wss-wrong-name", "http", "https", "https-wrong-name",
               "http:other", "tcp-echo", "ws:backup"]
kShort = 0.5  # how long "nothing arrives" is watched; bounded, never asserted as a speed
kLong = 5.0


def upgrade_request(port, path="/", key=None):
    key = key or base64.b64encode(os.urandom(16)).decode()
    return key, ("GET %s HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Host: 127.0.0.1:%d\r\nOrigin: http://127.0.0.1\r\n"
                 "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                 % (path, port, key)).encode()


async def read_until(reader, marker, timeout=kLong):
    return await asyncio.wait_for(reader.readuntil(marker), timeout)


class ServiceTestBase(unittest.IsolatedAsyncioTestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = client.ServiceProcess(kComponents).start()

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    def setUp(self):
        self.svc.control("reset")

    async def asyncSetUp(self):
        # Control calls block the test's loop on purpose; do not warn about it.
        asyncio.get_running_loop().slow_callback_duration = 60

    def ctl(self, name, **body):
        # Several servers share a family here, so commands name one; "ws" and "http" unless told.
        if "/" in name and "server" not in body:
            body["server"] = name.split("/")[0]
        return self.svc.control(name, **body)

    def ws_url(self, name="ws", path="/", scheme="ws", host="127.0.0.1"):
        return "%s://%s:%d%s" % (scheme, host, self.svc.port(name), path)

    def client_tls(self):
        return ssl.create_default_context(cafile=self.svc.ca)


class SignallingTest(ServiceTestBase):
    async def test_default_answers_ping_and_echoes_params(self):
        async with websockets.connect(self.ws_url(path="/sig?token=a%26b&ip=1.2.3.4")) as ws:
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "ping", "params": {}, "id": 0}))
            self.assertEqual(json.loads(await ws.recv()),
                             {"jsonrpc": "2.0", "id": 0, "result": {"value": "pong"}})
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "joinRoom",
                                      "params": {"roomId": "r1"}, "id": 1}))
            self.assertEqual(json.loads(await ws.recv())["result"], {"roomId": "r1"})
        msgs = self.ctl("ws/messages", opcode=1)["messages"]
        self.assertEqual([m["method"] for m in msgs], ["ping", "joinRoom"])
        self.assertTrue(all(m["masked"] for m in msgs))
        conns = self.ctl("ws/connections", server="ws")["connections"]
        self.assertEqual(conns[-1]["query"], "token=a%26b&ip=1.2.3.4")
        self.assertEqual(conns[-1]["params"]["token"], "a&b")

    async def test_scripted_results_errors_and_times(self):
        self.ctl("ws/rule", method="joinRoom", times=1, error={"code": 10, "message": "busy"})
        self.ctl("ws/rule", method="joinRoom", times=1, error={"code": 1281, "message": "x"})
        self.ctl("ws/rule", method="joinRoom", result={"sessionId": "s1"})
        self.ctl("ws/rule", method="controlStream", params_match={"streamId": "v"},
                 error="not an object")
        self.ctl("ws/rule", method="queryUser", raw='{"jsonrpc":"2.0","id":"$id","result":{}}')
        async with websockets.connect(self.ws_url()) as ws:
            answers = []
            for i in range(3):
                await ws.send(json.dumps({"jsonrpc": "2.0", "method": "joinRoom", "id": i}))
                answers.append(json.loads(await ws.recv()))
            self.assertEqual(answers[0]["error"]["code"], 10)
            self.assertEqual(answers[1]["error"]["code"], 1281)
            self.assertEqual(answers[2]["result"], {"sessionId": "s1"})
            self.assertEqual([a["id"] for a in answers], [0, 1, 2])
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "controlStream", "id": 7,
                                      "params": {"streamId": "v"}}))
            self.assertEqual(json.loads(await ws.recv())["error"], "not an object")
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "controlStream", "id": 8,
                                      "params": {"streamId": "a"}}))
            self.assertEqual(json.loads(await ws.recv())["result"], {"streamId": "a"})
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "queryUser", "id": 9}))
            self.assertEqual(json.loads(await ws.recv())["id"], "9")

    async def test_delayed_answer_does_not_hold_later_ones(self):
        self.ctl("ws/rule", method="slow", delay_ms=300, result="late")
        async with websockets.connect(self.ws_url()) as ws:
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "slow", "id": 1}))
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "fast", "id": 2}))
            first = json.loads(await ws.recv())
            second = json.loads(await ws.recv())
        self.assertEqual((first["id"], second["id"]), (2, 1))
        self.assertEqual(second["result"], "late")

    async def test_no_answer_and_push_notifications(self):
        self.ctl("ws/rule", method="leaveRoom", no_answer=True)
        async with websockets.connect(self.ws_url()) as ws:
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "leaveRoom", "id": 3}))
            self.ctl("ws/wait", method="leaveRoom")
            with self.assertRaises(asyncio.TimeoutError):
                await asyncio.wait_for(ws.recv(), kShort)
            self.ctl("ws/push", method="userJoined", params={"uid": "u2"}, seq=4)
            self.ctl("ws/push", method="streamAdded", params={}, id=11)
            self.ctl("ws/push", text="not json")
            self.assertEqual(json.loads(await ws.recv()),
                             {"jsonrpc": "2.0", "method": "userJoined", "params": {"uid": "u2"},
                              "seq": 4})
            self.assertEqual(json.loads(await ws.recv()),
                             {"jsonrpc": "2.0", "method": "streamAdded", "params": {}, "id": 11})
            self.assertEqual(await ws.recv(), "not json")

    async def test_answer_then_push_then_drop(self):
        self.ctl("ws/rule", method="joinRoom", result={"ok": 1},
                 push=[{"method": "roomClosed", "params": {}}], drop_after="close", code=4000)
        async with websockets.connect(self.ws_url()) as ws:
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "joinRoom", "id": 1}))
            self.assertEqual(json.loads(await ws.recv())["result"], {"ok": 1})
            self.assertEqual(json.loads(await ws.recv())["method"], "roomClosed")
            with self.assertRaises(websockets.ConnectionClosed) as cm:
                await asyncio.wait_for(ws.recv(), kLong)
            self.assertEqual(cm.exception.rcvd.code, 4000)

    async def test_drop_kinds(self):
        for how in ("close", "fin", "reset"):
            with self.subTest(how=how):
                async with websockets.connect(self.ws_url()) as ws:
                    await ws.send(json.dumps({"jsonrpc": "2.0", "method": "ping", "id": 1}))
                    await ws.recv()
                    self.assertEqual(len(self.ctl("ws/drop", how=how)["conns"]), 1)
                    with self.assertRaises(websockets.ConnectionClosed) as cm:
                        await asyncio.wait_for(ws.recv(), kLong)
                    got_close = cm.exception.rcvd is not None
                    self.assertEqual(got_close, how == "close")
                self.assertTrue(self.ctl("ws/wait", what="event", event="close",
                                         count=1)["reached"])
                self.ctl("reset")

    async def test_wss_verifies_against_the_test_ca(self):
        for host in ("localhost", "127.0.0.1"):
            async with websockets.connect(self.ws_url("wss", scheme="wss", host=host),
                                          ssl=self.client_tls()) as ws:
                await ws.send(json.dumps({"jsonrpc": "2.0", "method": "ping", "id": 5}))
                self.assertEqual(json.loads(await ws.recv())["id"], 5)
        with self.assertRaises(ssl.SSLCertVerificationError):
            async with websockets.connect(self.ws_url("wss-wrong-name", scheme="wss",
                                                      host="localhost"),
                                          ssl=self.client_tls(), open_timeout=kLong):
                pass
        self.assertTrue(self.ctl("ws/wait", server="wss-wrong-name", what="event",
                                 event="tls_error")["reached"])

    async def test_ipv6_loopback_shares_the_port(self):
        if not socket.has_ipv6:
            self.skipTest("no IPv6")
        async with websockets.connect(self.ws_url(host="[::1]")) as ws:
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "ping", "id": 1}))
            self.assertEqual(json.loads(await ws.recv())["id"], 1)
        async with aiohttp.ClientSession() as s:
            async with s.get("http://[::1]:%d/v6" % self.svc.port("http")) as r:
                self.assertEqual((await r.json())["path"], "/v6")

    async def test_long_frames_both_ways_and_the_cap(self):
        big = "x" * 70000  # past 65535: the 64-bit length form
        async with websockets.connect(self.ws_url(), max_size=None) as ws:
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "m", "params": [big], "id": 1}))
            self.assertEqual(json.loads(await ws.recv())["result"], [big])
        reader, writer = await asyncio.open_connection("127.0.0.1", self.svc.port("ws"))
        writer.write(upgrade_request(self.svc.port("ws"))[1])
        await read_until(reader, b"\r\n\r\n")
        writer.write(bytes.fromhex("81ff") + (wsframes.kMaxPayload + 1).to_bytes(8, "big") +
                     b"abcd")
        frame = await asyncio.wait_for(wsframes.read_frame(reader), kLong)
        self.assertEqual((frame.opcode, frame.close_code()), (wsframes.OP_CLOSE, 1009))
        writer.close()
        self.assertTrue(self.ctl("ws/wait", what="event", event="protocol_error")["reached"])

    async def test_refused_upgrade_reports_status(self):
        self.ctl("ws/handshake", mode="refuse", status=503, times=1)
        with self.assertRaises(websockets.InvalidStatusCode) as cm:
            async with websockets.connect(self.ws_url()):
                pass
        self.assertEqual(cm.exception.status_code, 503)
        async with websockets.connect(self.ws_url()):
            pass  # the rule was used up

    async def test_broken_accept_answers_fail_the_client(self):
        for mode in ("bad_accept", "no_accept"):
            with self.subTest(mode=mode):
                self.ctl("ws/handshake", mode=mode, times=1)
                with self.assertRaises(websockets.InvalidHandshake):
                    async with websockets.connect(self.ws_url(), open_timeout=kLong):
                        pass

    async def test_split_answer_comes_in_two_writes(self):
        self.ctl("ws/handshake", mode="split", split_at=20, split_delay_ms=300,
                 first_message='{"jsonrpc":"2.0","method":"hello"}')
        reader, writer = await asyncio.open_connection("127.0.0.1", self.svc.port("ws"))
        key, req = upgrade_request(self.svc.port("ws"))
        writer.write(req)
        first = await asyncio.wait_for(reader.read(4096), kLong)
        self.assertEqual(len(first), 20)
        head = first + await read_until(reader, b"\r\n\r\n")
        self.assertIn(("Sec-WebSocket-Accept: %s\r\n" % wsframes.accept_key(key)).encode(), head)
        frame = await asyncio.wait_for(wsframes.read_frame(reader), kLong)
        self.assertEqual(json.loads(frame.payload)["method"], "hello")
        writer.close()

    async def test_silent_server_never_answers(self):
        for mode in ("silent", "silent_tcp", "no_header_end"):
            with self.subTest(mode=mode):
                self.ctl("ws/handshake", mode=mode, times=1)
                reader, writer = await asyncio.open_connection("127.0.0.1", self.svc.port("ws"))
                writer.write(upgrade_request(self.svc.port("ws"))[1])
                with self.assertRaises(asyncio.TimeoutError):
                    await read_until(reader, b"\r\n\r\n", kShort)
                writer.close()
        # A silent TLS server does not even finish the TLS handshake.
        self.ctl("ws/handshake", server="wss", mode="silent_tcp", times=1)
        with self.assertRaises(asyncio.TimeoutError):
            await asyncio.wait_for(asyncio.open_connection(
                "127.0.0.1", self.svc.port("wss"), ssl=self.client_tls(),
                server_hostname="localhost"), kShort)

    async def test_raw_frames_and_control_frames(self):
        reader, writer = await asyncio.open_connection("127.0.0.1", self.svc.port("ws"))
        writer.write(upgrade_request(self.svc.port("ws"))[1])
        await read_until(reader, b"\r\n\r\n")
        # A 64-bit length the client must refuse, sent as is.
        self.ctl("ws/push", raw_hex="817f" + "00000000ffffffff")
        self.assertEqual(await asyncio.wait_for(reader.readexactly(10), kLong),
                         bytes.fromhex("817f00000000ffffffff"))
        self.ctl("ws/push", ping_hex="ab")
        frame = await asyncio.wait_for(wsframes.read_frame(reader), kLong)
        self.assertEqual((frame.opcode, frame.payload), (wsframes.OP_PING, b"\xab"))
        writer.write(wsframes.encode(wsframes.OP_PING, b"\x01", mask_key=b"\x01\x02\x03\x04"))
        frame = await asyncio.wait_for(wsframes.read_frame(reader), kLong)
        self.assertEqual((frame.opcode, frame.payload), (wsframes.OP_PONG, b"\x01"))
        # An unmasked text frame is recorded with masked false, so tests can catch it.
        writer.write(wsframes.encode(wsframes.OP_TEXT, '{"jsonrpc":"2.0","method":"x","id":1}'))
        frame = await asyncio.wait_for(wsframes.read_frame(reader), kLong)
        self.assertEqual(json.loads(frame.payload)["id"], 1)
        writer.write(wsframes.encode(wsframes.OP_CLOSE, wsframes.close_payload(1000),
                                     mask_key=b"abcd"))
        frame = await asyncio.wait_for(wsframes.read_frame(reader), kLong)
        self.assertEqual((frame.opcode, frame.close_code()), (wsframes.OP_CLOSE, 1000))
        writer.close()
        msgs = self.ctl("ws/messages")["messages"]
        self.assertEqual([(m["opcode"], m["masked"]) for m in msgs],
                         [(9, True), (1, False), (8, True)])

    async def test_echo_mode_without_recording(self):
        self.ctl("ws/mode", echo=True, record=False)
        self.ctl("ws/rule", method="ping", error={"code": 1})  # echo mode skips rules
        async with websockets.connect(self.ws_url()) as ws:
            for i in range(20):
                await ws.send(json.dumps({"jsonrpc": "2.0", "method": "ping", "params": [i],
                                          "id": i}))
                self.assertEqual(json.loads(await ws.recv())["result"], [i])
        self.assertEqual(self.ctl("ws/messages")["messages"], [])

    async def test_two_servers_are_scripted_apart(self):
        self.ctl("ws/handshake", server="ws", mode="refuse", status=500)
        async with websockets.connect(self.ws_url("backup")) as ws:
            await ws.send(json.dumps({"jsonrpc": "2.0", "method": "ping", "id": 1}))
            await ws.recv()
        with self.assertRaises(client.ControlError):
            self.svc.control("ws/rule", method="x", result=1)  # several ws servers: which one?

    async def test_push_without_a_link_is_an_error(self):
        with self.assertRaises(client.ControlError):
            self.ctl("ws/push", method="x")
        self.assertEqual(self.ctl("ws/drop", if_any=True)["conns"], [])

    async def test_wait_times_out_with_reached_false(self):
        reply = self.ctl("ws/wait", server="ws", method="never", timeout_ms=100)
        self.assertFalse(reply["reached"])


class HttpTest(ServiceTestBase):
    def url(self, name="http", path="/", scheme="http", host="127.0.0.1"):
        return "%s://%s:%d%s" % (scheme, host, self.svc.port(name), path)

    async def test_default_echo_and_recording(self):
        async with aiohttp.ClientSession() as s:
            async with s.post(self.url(path="/a/b?x=1"), data=b'{"k":1}',
                              headers={"Content-Type": "application/json"}) as r:
                self.assertEqual(r.status, 200)
                echo = await r.json()
        self.assertEqual((echo["method"], echo["path"], echo["query"], echo["body"]),
                         ("POST", "/a/b", "x=1", '{"k":1}'))
        req = self.ctl("http/requests", server="http")["requests"][0]
        self.assertEqual(req["body"], '{"k":1}')
        self.assertIn(["Content-Type", "application/json"], req["headers"])

    async def test_status_reason_and_headers(self):
        self.ctl("http/rule", server="http", path="/missing", status=404, body="gone",
                 headers=[["X-A", "1"], ["X-A", "2"]])
        self.ctl("http/rule", server="http", path="/odd", status=299, reason="Odd Thing")
        async with aiohttp.ClientSession() as s:
            async with s.get(self.url(path="/missing")) as r:
                self.assertEqual((r.status, r.reason, await r.text()), (404, "Not Found", "gone"))
                self.assertEqual(r.headers.getall("X-A"), ["1", "2"])
            async with s.get(self.url(path="/odd")) as r:
                self.assertEqual((r.status, r.reason), (299, "Odd Thing"))

    async def test_redirect_kinds(self):
        cases = [
            ("relative", "/r1", "http", "/final", "http"),
            ("other host", "/r2", "http", "http://localhost:{port:other}/final", "other"),
            ("https to http", "/r3", "https", "http://127.0.0.1:{port:http}/final", "http"),
        ]
        for name, path, server, location, lands in cases:
            with self.subTest(name):
                self.ctl("reset")
                self.ctl("http/rule", server=server, path=path, status=302, location=location)
                scheme = "https" if server == "https" else "http"
                async with aiohttp.ClientSession() as s:
                    async with s.get(self.url(server, path, scheme, "localhost"),
                                     ssl=self.client_tls()) as r:
                        self.assertEqual(r.status, 200)
                        self.assertEqual((await r.json())["path"], "/final")
                self.assertEqual(len(self.ctl("http/requests", server=lands,
                                              path="/final")["requests"]), 1)

    async def test_keep_alive_counts_connections(self):
        async with aiohttp.ClientSession() as s:
            for _ in range(3):
                async with s.get(self.url(path="/k")) as r:
                    await r.read()
        self.assertEqual(self.ctl("http/stats", server="http")["connections"], 1)
        reqs = self.ctl("http/requests", server="http")["requests"]
        self.assertEqual([r["index"] for r in reqs], [1, 2, 3])
        self.ctl("reset")
        self.ctl("http/rule", server="http", path="/k", keep_alive=False, body="x")
        async with aiohttp.ClientSession() as s:
            for _ in range(3):
                async with s.get(self.url(path="/k")) as r:
                    self.assertEqual(r.headers["Connection"], "close")
                    await r.read()
        self.assertEqual(self.ctl("http/stats", server="http")["connections"], 3)

    async def raw_exchange(self, request, name="http"):
        reader, writer = await asyncio.open_connection("127.0.0.1", self.svc.port(name))
        writer.write(request)
        data = await asyncio.wait_for(reader.read(), kLong)
        writer.close()
        return data

    async def test_chunked_and_close_delimited_bodies(self):
        self.ctl("http/rule", server="http", path="/c", body="abcdefghij", body_mode="chunked",
                 chunk_size=4)
        self.ctl("http/rule", server="http", path="/e", body="to the end", body_mode="close")
        data = await self.raw_exchange(b"GET /c HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        self.assertIn(b"Transfer-Encoding: chunked\r\n", data)
        self.assertTrue(data.endswith(b"\r\n\r\n4\r\nabcd\r\n4\r\nefgh\r\n2\r\nij\r\n0\r\n\r\n"))
        data = await self.raw_exchange(b"GET /e HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertNotIn(b"Content-Length", data)
        self.assertTrue(data.endswith(b"\r\n\r\nto the end"))
        async with aiohttp.ClientSession() as s:
            async with s.get(self.url(path="/c")) as r:
                self.assertEqual(await r.text(), "abcdefghij")

    async def test_bad_content_lengths_are_sent_verbatim(self):
        for value in (-1, 99999999999):
            with self.subTest(value=value):
                self.ctl("http/rule", server="http", path="/big", times=1, body="short",
                         content_length=value)
                data = await self.raw_exchange(b"GET /big HTTP/1.1\r\nHost: x\r\n\r\n")
                self.assertIn(b"\r\nContent-Length: %d\r\n" % value, data)
                self.assertTrue(data.endswith(b"short"))

    async def test_head_and_http10(self):
        self.ctl("http/rule", server="http", path="/h", body="12345")
        data = await self.raw_exchange(b"HEAD /h HTTP/1.1\r\nConnection: close\r\n\r\n")
        self.assertIn(b"\r\nContent-Length: 5\r\n", data)
        self.assertTrue(data.endswith(b"\r\n\r\n"))
        data = await self.raw_exchange(b"GET /h HTTP/1.0\r\n\r\n")  # closes: no keep-alive
        self.assertTrue(data.endswith(b"\r\n\r\n12345"))
        self.assertIn(b"Connection: close", data)

    async def test_request_bodies_chunked_and_refused(self):
        data = await self.raw_exchange(
            b"POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close"
            b"\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n")
        self.assertIn(b'"body": "abcde"', data)
        data = await self.raw_exchange(b"POST /p HTTP/1.1\r\nContent-Length: -5\r\n\r\n")
        self.assertTrue(data.startswith(b"HTTP/1.1 400 "))

    async def test_delay_drop_and_stall(self):
        self.ctl("http/rule", server="http", path="/d", times=1, drop="fin")
        self.ctl("http/rule", server="http", path="/s", no_answer=True)
        self.ctl("http/rule", server="http", path="/slow", delay_ms=200, body_delay_ms=100,
                 body="z")
        data = await self.raw_exchange(b"GET /d HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertEqual(data, b"")
        reader, writer = await asyncio.open_connection("127.0.0.1", self.svc.port("http"))
        writer.write(b"GET /s HTTP/1.1\r\nHost: x\r\n\r\n")
        with self.assertRaises(asyncio.TimeoutError):
            await asyncio.wait_for(reader.read(1), kShort)
        writer.close()
        async with aiohttp.ClientSession() as s:
            async with s.get(self.url(path="/slow")) as r:
                self.assertEqual(await r.text(), "z")

    async def test_body_file_stall_and_reset(self):
        import tempfile
        payload = bytes(range(256)) * 40
        with tempfile.NamedTemporaryFile(suffix=".ts") as f:
            f.write(payload)
            f.flush()
            self.ctl("http/rule", server="http", path="/f", times=1, body_file=f.name)
            self.ctl("http/rule", server="http", path="/stall", times=1, body_file=f.name,
                     stall_after_bytes=1000, stall_ms=300)
            self.ctl("http/rule", server="http", path="/hang", times=1, body_file=f.name,
                     stall_after_bytes=1000, stall_ms=0)
            self.ctl("http/rule", server="http", path="/reset", times=1, body_file=f.name,
                     reset_after_bytes=2000)
            data = await self.raw_exchange(b"GET /f HTTP/1.1\r\nConnection: close\r\n\r\n")
            self.assertTrue(data.endswith(payload))
            self.assertIn(b"Content-Length: %d" % len(payload), data)

            loop = asyncio.get_running_loop()
            start = loop.time()
            data = await self.raw_exchange(b"GET /stall HTTP/1.1\r\nConnection: close\r\n\r\n")
            self.assertTrue(data.endswith(payload))
            self.assertGreaterEqual(loop.time() - start, 0.25)

            reader, writer = await asyncio.open_connection("127.0.0.1", self.svc.port("http"))
            writer.write(b"GET /hang HTTP/1.1\r\nHost: x\r\n\r\n")
            got = b""
            with self.assertRaises(asyncio.TimeoutError):
                while True:
                    got += await asyncio.wait_for(reader.read(65536), kShort)
            self.assertTrue(got.endswith(payload[:1000]))
            writer.close()

            reader, writer = await asyncio.open_connection("127.0.0.1", self.svc.port("http"))
            writer.write(b"GET /reset HTTP/1.1\r\nHost: x\r\n\r\n")
            got = b""
            with self.assertRaises(ConnectionResetError):
                while True:
                    piece = await asyncio.wait_for(reader.read(65536), kLong)
                    if not piece:
                        break
                    got += piece
            self.assertLessEqual(len(got.split(b"\r\n\r\n", 1)[-1]), 2000)
            writer.close()

    async def test_gated_stall_waits_for_its_release(self):
        payload = b"g" * 3000
        self.ctl("http/rule", server="http", path="/gate", times=1, body=payload.decode(),
                 stall_after_bytes=1000, stall_ms=20000, stall_gate="g1")
        for bad in ({"stall_gate": 5, "stall_ms": 100}, {"stall_gate": "g2", "stall_ms": 0}):
            with self.subTest(rule=bad):
                with self.assertRaises(client.ControlError):
                    self.ctl("http/rule", path="/x", **bad)
        reader, writer = await asyncio.open_connection("127.0.0.1", self.svc.port("http"))
        writer.write(b"GET /gate HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        got = b""
        with self.assertRaises(asyncio.TimeoutError):
            while True:
                got += await asyncio.wait_for(reader.read(65536), kShort)
        self.assertTrue(got.endswith(payload[:1000]))
        self.ctl("http/release", gate="g1")
        got += await asyncio.wait_for(reader.read(), kLong)
        self.assertTrue(got.endswith(payload))
        writer.close()

    async def test_connection_modes(self):
        self.ctl("http/conn", server="http", mode="reset", times=1)
        with self.assertRaises(ConnectionResetError):
            await self.raw_exchange(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
        self.ctl("http/conn", server="http", mode="close", times=1)
        self.assertEqual(await self.raw_exchange(b"GET / HTTP/1.1\r\n\r\n"), b"")
        self.ctl("http/conn", server="https", mode="silent_tcp", times=1)
        with self.assertRaises(asyncio.TimeoutError):
            await asyncio.wait_for(asyncio.open_connection(
                "127.0.0.1", self.svc.port("https"), ssl=self.client_tls(),
                server_hostname="localhost"), kShort)

    async def test_close_mode_ends_cleanly_after_the_request_arrived(self):
        # The service is stopped while the client connects and sends (the kernel
        # completes the handshake), so it takes the connection with the request
        # already there, unread.
        self.ctl("http/conn", server="http", mode="close", times=1)
        self.svc.proc.send_signal(signal.SIGSTOP)
        try:
            reader, writer = await asyncio.wait_for(
                asyncio.open_connection("127.0.0.1", self.svc.port("http")), kLong)
            writer.write(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
            await writer.drain()  # on loopback the bytes are there once sent
        finally:
            self.svc.proc.send_signal(signal.SIGCONT)
        self.assertEqual(await asyncio.wait_for(reader.read(), kLong), b"")
        writer.close()

    async def test_https_names(self):
        async with aiohttp.ClientSession() as s:
            async with s.get(self.url("https", "/", "https", "localhost"),
                             ssl=self.client_tls()) as r:
                self.assertEqual(r.status, 200)
            with self.assertRaises(aiohttp.ClientConnectorCertificateError):
                async with s.get(self.url("https-wrong-name", "/", "https", "localhost"),
                                 ssl=self.client_tls()):
                    pass
        reply = self.ctl("http/wait", server="https-wrong-name", what="event",
                         event="tls_error")
        self.assertTrue(reply["reached"])

    async def test_report_path(self):
        self.ctl("http/rule", server="http", path="/zelksdkreport", times=1, status=503)
        self.ctl("http/rule", server="http", path="/zelksdkreport", times=1, status=404)
        async with aiohttp.ClientSession() as s:
            statuses = []
            for _ in range(3):
                async with s.get(self.url(path="/zelksdkreport?app=a%20b&code=-3301")) as r:
                    statuses.append(r.status)
        self.assertEqual(statuses, [503, 404, 200])
        reports = self.ctl("http/reports", server="http")["reports"]
        self.assertEqual(len(reports), 3)
        self.assertEqual(reports[0]["params"], {"app": "a b", "code": "-3301"})
        self.assertEqual(reports[0]["query"], "app=a%20b&code=-3301")


class ProcessTest(unittest.TestCase):
    def test_tcp_echo_and_ports(self):
        with client.ServiceProcess(["tcp-echo", "http"]) as svc:
            with socket.create_connection(("127.0.0.1", svc.port("tcp-echo")), kLong) as s:
                s.sendall(b"abc")
                self.assertEqual(s.recv(3), b"abc")
            self.assertEqual(svc.control("ports")["ports"], svc.info["ports"])
            self.assertTrue(os.path.exists(svc.ca))
            with self.assertRaises(client.ControlError):
                svc.control("no/such/command")
            with self.assertRaises(client.ControlError):
                svc.control("http/rule", status="x")
        self.assertFalse(os.path.exists(svc.ca))  # its temporary directory went away

    def test_stops_on_sigterm_and_on_stdin_close(self):
        for stop in ("sigterm", "stdin"):
            with self.subTest(stop=stop):
                svc = client.ServiceProcess(["ws"]).start()
                if stop == "sigterm":
                    svc.proc.send_signal(signal.SIGTERM)
                else:
                    svc.proc.stdin.close()
                self.assertEqual(svc.proc.wait(kLong), 0)
                svc.stop()

    def test_unknown_component_fails_at_start(self):
        proc = subprocess.run([client.kPython, "-B", client.kRunScript, "gopher"],
                              stdin=subprocess.PIPE, capture_output=True, timeout=30)
        self.assertEqual(proc.returncode, 2)
        self.assertIn(b"unknown component", proc.stderr)


if __name__ == "__main__":
    unittest.main()
