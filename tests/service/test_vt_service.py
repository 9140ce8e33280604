"""Self-test of the VT endpoints: an HTTPS client stands in for the engine.

Run: /usr/bin/python3 -B -m unittest service.test_vt_service   (from tests/)
"""
import base64
import http.client
import json
import os
import socket
import ssl
import sys
import threading
import time
import unittest

kHere = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(kHere))
sys.path.insert(0, os.path.join(kHere, "kcp_node"))

from service import client  # noqa: E402
import kcp_wire_test as kcp  # noqa: E402  (the KCP datagram helpers)

kTokenPath = "/vrm/api/auth/token/vt"


def decode_payload(token):
    middle = token.split(".")[1]
    return json.loads(base64.b64decode(middle + "=" * (-len(middle) % 4), validate=True))


class VtServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = client.ServiceProcess(["vt", "vt:backup", "room", "room:r2"]).start()
        cls.tls = ssl.create_default_context(cafile=cls.svc.ca)

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    def setUp(self):
        self.svc.control("reset")

    def post(self, server="vt", body=None, path=kTokenPath, method="POST"):
        conn = http.client.HTTPSConnection("localhost", self.svc.port(server), timeout=10,
                                           context=self.tls)
        try:
            conn.request(method, path, body=json.dumps(body or {"sig": "s1"}))
            resp = conn.getresponse()
            return resp.status, resp.read().decode()
        finally:
            conn.close()

    def test_answer_lists_the_room_nodes_and_a_token(self):
        self.svc.control("vt/config", settings={"extend": "2044"}, canary={"a": 1},
                         report={"rtc": {"video_loss_rate_threshold": 40}}, m=1)
        status, text = self.post()
        self.assertEqual(200, status)
        data = json.loads(text)["data"]
        nodes = data["services"]["proxies"]
        self.assertEqual(["room", "r2"], [n["location"] for n in nodes])
        self.assertEqual("ws://127.0.0.1:%d/" % self.svc.port("room"), nodes[0]["url"])
        self.assertEqual("", data["services"]["collection"])
        self.assertNotIn("ip_accurate", data["services"])
        self.assertEqual({"extend": "2044"}, data["settings"])
        self.assertEqual(40, data["report"]["rtc"]["video_loss_rate_threshold"])
        self.assertEqual("trace-1", data["trace"])
        token = data["ut"]
        self.assertEqual(3, len(token.split(".")))
        self.assertNotIn("=", token.split(".")[1])
        self.assertEqual({"m": 1, "canary": {"a": 1}}, decode_payload(token))
        answers = self.svc.control("vt/answers")["answers"]
        self.assertEqual(1, len(answers))
        self.assertEqual(token, answers[0]["ut"])
        self.assertEqual('{"sig": "s1"}', answers[0]["request"])
        # Each answer has a token of its own.
        _, again = self.post(server="backup")
        self.assertNotEqual(token, json.loads(again)["data"]["ut"])
        self.assertEqual("trace-2", json.loads(again)["data"]["trace"])

    def test_each_fail_kind(self):
        for kind in ("not_json", "no_data", "no_ut", "ut_parts", "empty_payload", "bad_payload"):
            self.svc.control("vt/answer", fail=kind, times=1)
            status, text = self.post()
            self.assertEqual(200, status, kind)
            if kind == "not_json":
                self.assertRaises(ValueError, json.loads, text)
                self.assertIn('"ut": "', text)
                continue
            root = json.loads(text)
            if kind == "no_data":
                self.assertNotIn("data", root)
                self.assertIn("ut", root)
                continue
            data = root["data"]
            if kind == "no_ut":
                self.assertNotIn("ut", data)
            elif kind == "ut_parts":
                self.assertEqual(2, len(data["ut"].split(".")))
            elif kind == "empty_payload":
                self.assertEqual("", data["ut"].split(".")[1])
            else:
                middle = data["ut"].split(".")[1]
                raw = base64.b64decode(middle + "=" * (-len(middle) % 4))
                self.assertRaises(ValueError, json.loads, raw)
        # Spent: the next answer is whole again.
        _, text = self.post()
        self.assertEqual(3, len(json.loads(text)["data"]["ut"].split(".")))
        fails = [a["fail"] for a in self.svc.control("vt/answers")["answers"]]
        self.assertEqual(["not_json", "no_data", "no_ut", "ut_parts", "empty_payload",
                          "bad_payload", None], fails)

    def test_status_and_server_rules(self):
        self.svc.control("vt/answer", server="vt", status=503, times=1)
        self.assertEqual(200, self.post(server="backup")[0])  # the rule names the primary
        self.assertEqual(503, self.post(server="vt")[0])
        self.assertEqual(200, self.post(server="vt")[0])
        answers = self.svc.control("vt/answers", server="vt")["answers"]
        self.assertEqual([503, 200], [a["status"] for a in answers])
        with self.assertRaises(client.ControlError):
            self.svc.control("vt/answer", fail="nonsense")
        with self.assertRaises(client.ControlError):
            self.svc.control("vt/config", colour="red")

    def test_inaccurate_address_and_lookup(self):
        self.svc.control("vt/config", ip_accurate=False, lookup_ip="10.9.8.7",
                         node_query="token=n1")
        _, text = self.post(server="backup")
        services = json.loads(text)["data"]["services"]
        self.assertFalse(services["ip_accurate"])
        self.assertEqual("https://localhost:%d/vrm/api/client_ip" % self.svc.port("backup"),
                         services["ip_url"])
        self.assertTrue(services["proxies"][0]["url"].endswith("/?token=n1"))
        status, text = self.post(server="backup", path="/vrm/api/client_ip", method="GET")
        self.assertEqual(200, status)
        self.assertEqual("10.9.8.7", json.loads(text)["data"]["ip"])
        # Other paths keep the HTTP endpoint's echo.
        status, text = self.post(path="/other")
        self.assertEqual("/other", json.loads(text)["path"])

    def test_delay_is_recorded_on_arrival(self):
        self.svc.control("vt/answer", delay_ms=1500, times=1)
        result = {}
        start = time.monotonic()
        worker = threading.Thread(target=lambda: result.update(r=self.post()))
        worker.start()
        waited = self.svc.control("vt/wait", timeout_ms=5000)
        self.assertTrue(waited["reached"])
        self.assertTrue(worker.is_alive())
        worker.join(10)
        self.assertEqual(200, result["r"][0])
        self.assertGreaterEqual(time.monotonic() - start, 1.4)

    def test_collection_is_the_media_components_channel_url(self):
        with client.ServiceProcess(["vt", "media"]) as svc:
            tls = ssl.create_default_context(cafile=svc.ca)
            conn = http.client.HTTPSConnection("localhost", svc.port("vt"), timeout=10,
                                               context=tls)
            conn.request("POST", kTokenPath, body="{}")
            services = json.loads(conn.getresponse().read())["data"]["services"]
            conn.close()
            self.assertEqual("http://127.0.0.1:%d/dc" % svc.port("media"),
                             services["collection"])
            self.assertEqual([], services["proxies"])


class VtKcpNodeTest(unittest.TestCase):
    """The VT lists a KCP room node with a WebSocket one, and a client that logs in to
    the listed KCP URL joins the room there."""

    kConv = 0x1234ABCD

    def test_kcp_url_of_the_listed_node_joins_the_room(self):
        with client.ServiceProcess(["vt", "room", "room-kcp", "room-kcp:k2"]) as svc:
            tls = ssl.create_default_context(cafile=svc.ca)
            conn = http.client.HTTPSConnection("localhost", svc.port("vt"), timeout=10,
                                               context=tls)
            conn.request("POST", kTokenPath, body="{}")
            nodes = json.loads(conn.getresponse().read())["data"]["services"]["proxies"]
            conn.close()
            self.assertEqual(2, len(nodes))
            self.assertEqual("ws://127.0.0.1:%d/" % svc.port("room"), nodes[0]["url"])
            self.assertEqual("kcp://127.0.0.1:%d" % svc.port("room-kcp"), nodes[0]["kcpurl"])
            self.assertEqual({"location": "k2", "delay": 0, "url": "",
                              "kcpurl": "kcp://127.0.0.1:%d" % svc.port("k2")}, nodes[1])

            port = int(nodes[0]["kcpurl"].rsplit(":", 1)[1])
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.settimeout(0.2)
            try:
                target = ("127.0.0.1", port)
                sock.sendto(kcp.datagram(1, kcp.push(self.kConv, 0, b"AUTHtoken=t1", ts=1000)),
                            target)
                login = self.receive(sock, lambda seg: seg["data"] == b"login")
                join = json.dumps({"jsonrpc": "2.0", "id": 7, "method": "joinRoom",
                                   "params": {"roomId": "r1", "userId": "u1"}}).encode()
                sock.sendto(kcp.datagram(2, kcp.ack(self.kConv, 0, login["ts"], 1),
                                         kcp.push(self.kConv, 1, join, ts=1100, una=1)), target)
                answer = self.receive(sock, lambda seg: b'"id": 7' in seg["data"] or
                                      b'"id":7' in seg["data"])
                self.assertIn("result", json.loads(answer["data"]))
            finally:
                sock.close()
            users = svc.control("room/state", room="r1")["room"]["users"]
            self.assertEqual("room-kcp", users["u1"]["node"])

    def receive(self, sock, want, timeout=5.0):
        """The first pushed segment from the node for which want(segment) holds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                data, _ = sock.recvfrom(65536)
            except socket.timeout:
                continue
            if len(data) == 10:
                continue  # a bare logout
            _, segments = kcp.parse(data)
            for seg in segments:
                if seg["cmd"] == kcp.PUSH and want(seg):
                    return seg
        self.fail("the KCP node sent nothing wanted in %.0f s" % timeout)


if __name__ == "__main__":
    unittest.main()
