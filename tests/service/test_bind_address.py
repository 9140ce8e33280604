"""Self-test of the service's --bind option: every listener, URL, media candidate and the
certificate name the one address (127.0.0.2 here, still loopback); control stays on
127.0.0.1.

Run: /usr/bin/python3 -B -m unittest service.test_bind_address   (from tests/)
"""
import asyncio
import http.client
import json
import os
import re
import socket
import ssl
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import aioice.ice  # noqa: E402

# This test's own peer gathers on the bound address too, so nothing leaves loopback.
kAddress = "127.0.0.2"
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: [kAddress]

from aiortc import RTCPeerConnection  # noqa: E402

from service import client  # noqa: E402

kComponents = ["vt", "room:n1", "room-kcp", "media", "http"]
kTokenPath = "/vrm/api/auth/token/vt"


def reachable(host, port):
    try:
        socket.create_connection((host, port), timeout=2).close()
        return True
    except OSError:
        return False


class BindAddressTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = client.ServiceProcess(kComponents, ["--no-ipv6", "--bind", kAddress]).start()

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    def test_stream_listeners_are_on_the_address_only(self):
        for name in ("vt", "n1", "media", "http"):
            port = self.svc.port(name)
            self.assertTrue(reachable(kAddress, port), name)
            self.assertFalse(reachable("127.0.0.1", port), name)

    def test_the_answer_names_the_address_and_its_certificate_holds(self):
        tls = ssl.create_default_context(cafile=self.svc.ca)
        conn = http.client.HTTPSConnection(kAddress, self.svc.port("vt"), timeout=10,
                                           context=tls)
        try:
            conn.request("POST", kTokenPath, body=json.dumps({"sig": "s1"}))
            data = json.loads(conn.getresponse().read())["data"]
        finally:
            conn.close()
        node = data["services"]["proxies"][0]
        self.assertEqual("ws://%s:%d/" % (kAddress, self.svc.port("n1")), node["url"])
        self.assertEqual("kcp://%s:%d" % (kAddress, self.svc.port("room-kcp")), node["kcpurl"])
        self.assertEqual("http://%s:%d/dc" % (kAddress, self.svc.port("media")),
                         data["services"]["collection"])

    def test_kcp_node_binds_the_address(self):
        port = self.svc.port("room-kcp")
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            # A UDP port in use on the address cannot be bound again there.
            self.assertRaises(OSError, probe.bind, (kAddress, port))
        finally:
            probe.close()

    def test_media_answers_with_candidates_on_the_address(self):
        async def offer():
            pc = RTCPeerConnection()
            try:
                pc.createDataChannel("probe")
                await pc.setLocalDescription(await pc.createOffer())
                return self.svc.control("media/offer", sdp=pc.localDescription.sdp)["sdp"]
            finally:
                await pc.close()
        answer = asyncio.run(offer())
        hosts = re.findall(r"^a=candidate:\S+ \d+ \S+ \d+ (\S+) ", answer, re.M)
        self.assertTrue(hosts)
        self.assertEqual({kAddress}, set(hosts))


if __name__ == "__main__":
    unittest.main()
