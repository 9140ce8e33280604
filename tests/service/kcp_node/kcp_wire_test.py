#!/usr/bin/python3
"""A second hand for the KCP wire format.

Builds and parses every datagram kind byte by byte from the layout tables, with
golden bytes, and talks to kcp_node with them. Both ends of the C++ code share
one encoder, so only this test notices a field in the wrong place.

Usage: kcp_wire_test.py PATH_TO_KCP_NODE
"""
import json
import os
import select
import socket
import struct
import subprocess
import sys
import time
import unittest

NODE = None

# Datagram: u32 LE index, then segments. Segment header, 26 bytes, little-endian:
# conv u32 | cmd u16 | frg u16 | wnd u16 | ts u32 | sn u32 | una u32 | len u32
HEADER = struct.Struct("<IHHHIIII")
assert HEADER.size == 26

PUSH, ACK, WASK, WINS, LASK, LTELL = 81, 82, 83, 84, 85, 86


def header(conv, cmd, frg=0, wnd=2048, ts=0, sn=0, una=0, length=0):
    return HEADER.pack(conv, cmd, frg, wnd, ts, sn, una, length)


def push(conv, sn, data, ts=0, una=0, frg=0):
    return header(conv, PUSH, frg, 2048, ts, sn, una, len(data)) + data


def ack(conv, sn, ts, una):
    return header(conv, ACK, 0, 2048, ts, sn, una, 0)


def loss_ask(conv, counter, ts, emitted, una=0):
    # len stays 0 although the 4-byte count follows.
    return header(conv, LASK, 0, 2048, ts, counter, una, 0) + struct.pack("<I", emitted)


def loss_tell(conv, counter, ts, rate, una=0):
    return header(conv, LTELL, 0, 2048, ts, counter, una, 0) + struct.pack("<H", rate)


def datagram(index, *segments):
    return struct.pack("<I", index) + b"".join(segments)


def parse(data):
    """(index, [segment dict]) or raises ValueError for a malformed datagram."""
    if len(data) < 4:
        raise ValueError("no index")
    index = struct.unpack_from("<I", data, 0)[0]
    pos, segments = 4, []
    while len(data) - pos >= 26:
        conv, cmd, frg, wnd, ts, sn, una, length = HEADER.unpack_from(data, pos)
        pos += 26
        extra = {LASK: 4, LTELL: 2}.get(cmd, 0)
        if length + extra > len(data) - pos:
            raise ValueError("segment runs past the datagram")
        seg = dict(conv=conv, cmd=cmd, frg=frg, wnd=wnd, ts=ts, sn=sn, una=una, len=length)
        if cmd == LASK:
            seg["emitted"] = struct.unpack_from("<I", data, pos)[0]
        elif cmd == LTELL:
            seg["rate"] = struct.unpack_from("<H", data, pos)[0]
        pos += extra
        seg["data"] = data[pos:pos + length]
        pos += length
        segments.append(seg)
    if pos != len(data):
        raise ValueError("%d trailing bytes" % (len(data) - pos))
    return index, segments


class GoldenBytes(unittest.TestCase):
    def test_header_field_order(self):
        got = header(0x01020304, PUSH, 0x0506, 0x0708, 0x090A0B0C, 0x0D0E0F10, 0x11121314,
                     0x15161718)
        self.assertEqual(got.hex(), "04030201" "5100" "0605" "0807" "0c0b0a09" "100f0e0d"
                                    "14131211" "18171615")

    def test_login(self):
        got = datagram(0, push(0x2A, 0, b"AUTHtoken=abc", ts=1000))
        self.assertEqual(got.hex(),
                         "00000000"                      # datagram index
                         "2a000000" "5100" "0000" "0008"  # conv, cmd 81, frg, wnd 2048
                         "e8030000" "00000000" "00000000"  # ts 1000, sn, una
                         "0d000000"                      # len 13
                         + b"AUTHtoken=abc".hex())

    def test_logout_message_and_raw_logout(self):
        got = datagram(7, push(0x2A, 3, b"logout", ts=5, una=2))
        self.assertEqual(got.hex(), "07000000" "2a000000" "5100" "0000" "0008" "05000000"
                                    "03000000" "02000000" "06000000" + b"logout".hex())
        self.assertEqual(b"\x00\x00\x00\x00logout".hex(), "000000006c6f676f7574")

    def test_ack(self):
        self.assertEqual(ack(0x2A, 9, 0x1234, 10).hex(),
                         "2a000000" "5200" "0000" "0008" "34120000" "09000000" "0a000000"
                         "00000000")

    def test_loss_ask(self):
        got = loss_ask(0x2A, 6, 3000, 300)
        self.assertEqual(len(got), 30)
        self.assertEqual(got.hex(), "2a000000" "5500" "0000" "0008" "b80b0000" "06000000"
                                    "00000000" "00000000" "2c010000")

    def test_loss_tell(self):
        got = loss_tell(0x2A, 6, 3000, 90)
        self.assertEqual(len(got), 28)
        self.assertEqual(got.hex(), "2a000000" "5600" "0000" "0008" "b80b0000" "06000000"
                                    "00000000" "00000000" "5a00")

    def test_parse_round_trip(self):
        d = datagram(5, loss_ask(1, 2, 3, 4), push(1, 0, b"x"), loss_tell(1, 2, 3, 99))
        index, segs = parse(d)
        self.assertEqual(index, 5)
        self.assertEqual([s["cmd"] for s in segs], [LASK, PUSH, LTELL])
        self.assertEqual(segs[0]["emitted"], 4)
        self.assertEqual(segs[1]["data"], b"x")
        self.assertEqual(segs[2]["rate"], 99)
        for bad in (b"\x01\x02", datagram(1, loss_ask(1, 2, 3, 4))[:-1],
                    datagram(1, push(1, 0, b"abc"))[:-1]):
            with self.assertRaises(ValueError):
                parse(bad)


class Node:
    """kcp_node as a child process: JSON events on its stdout, commands on stdin."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([NODE] + list(args), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, bufsize=0)
        self.buffer = b""
        self.events = []
        hello = self.wait("listening", 10)
        self.port = hello["port"]

    def command(self, **cmd):
        self.proc.stdin.write((json.dumps(cmd) + "\n").encode())

    def wait(self, event, timeout=5.0):
        deadline = time.monotonic() + timeout
        while True:
            for i, e in enumerate(self.events):
                if e.get("event") == event:
                    return self.events.pop(i)
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no %r event from the node; seen %r" % (event, self.events))
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise AssertionError("node ended")
                self.buffer += chunk
                while b"\n" in self.buffer:
                    line, self.buffer = self.buffer.split(b"\n", 1)
                    self.events.append(json.loads(line))

    def stop(self):
        try:
            self.command(cmd="quit")
            self.proc.stdin.close()
            self.proc.wait(5)
        except Exception:
            self.proc.kill()
            self.proc.wait(5)
        self.proc.stdout.close()


class AgainstNode(unittest.TestCase):
    CONV = 0x0BADCAFE

    def setUp(self):
        self.node = Node()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.addr = ("127.0.0.1", self.node.port)
        self.index = 1
        self.got_indices = []

    def tearDown(self):
        self.sock.close()
        self.node.stop()

    def send(self, *segments):
        self.sock.sendto(datagram(self.index, *segments), self.addr)
        self.index += 1

    def receive_until(self, want, timeout=3.0):
        """Segments from the node until want(segment) holds; returns that segment."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                data, _ = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            if len(data) == 10 and data[4:] == b"logout":
                seg = {"raw_logout": True}
                if want(seg):
                    return seg
                continue
            index, segs = parse(data)
            self.got_indices.append(index)
            for seg in segs:
                self.assertEqual(seg["conv"], self.CONV)
                if want(seg):
                    return seg
        self.fail("the node did not send what was expected")

    def login(self):
        self.send(push(self.CONV, 0, b"AUTHtoken=abc%20x%26y&ip=1.2.3.4", ts=1000))
        seen = {}

        def want(seg):
            if seg.get("cmd") == ACK and seg["sn"] == 0:
                seen["ack"] = seg
            if seg.get("cmd") == PUSH and seg["data"] == b"login":
                seen["push"] = seg
            return "ack" in seen and "push" in seen

        self.receive_until(want)
        return seen

    def test_login_and_messages(self):
        seen = self.login()
        # The ack echoes the newest received timestamp and names what came next.
        self.assertEqual(seen["ack"]["ts"], 1000)
        self.assertEqual(seen["ack"]["una"], 1)
        self.assertEqual(seen["ack"]["len"], 0)
        self.assertEqual(seen["push"]["sn"], 0)
        self.assertEqual(seen["push"]["frg"], 0)
        self.assertEqual(seen["push"]["una"], 1)
        login = self.node.wait("login")
        self.assertEqual(login["auth"], "token=abc%20x%26y&ip=1.2.3.4")
        self.assertEqual(login["params"], {"token": "abc x&y", "ip": "1.2.3.4"})
        self.assertEqual(login["conv"], self.CONV)

        # Acknowledge the login answer and send one message in two fragments.
        self.send(ack(self.CONV, 0, seen["push"]["ts"], 2),
                  push(self.CONV, 1, b'{"jsonrpc":', frg=1, una=1),
                  push(self.CONV, 2, b'"2.0"}', frg=0, una=1))
        self.assertEqual(self.node.wait("message")["text"], '{"jsonrpc":"2.0"}')

        # A message from the node: one push, datagram indices counting up by one.
        self.node.command(cmd="send", text="hello")
        seg = self.receive_until(lambda s: s.get("cmd") == PUSH and s["data"] == b"hello")
        self.assertEqual(seg["sn"], 1)
        self.assertEqual(self.got_indices, list(range(self.got_indices[0],
                                                      self.got_indices[0] + len(self.got_indices))))

        self.send(push(self.CONV, 3, b"logout", una=2))
        self.node.wait("logout")

    def test_message_of_any_bytes(self):
        """"send" with "hex": the bytes as they are, invalid UTF-8 and NUL included."""
        self.login()
        self.node.command(cmd="send", hex="30ff00c32865")
        self.receive_until(lambda s: s.get("cmd") == PUSH and s["data"] == b"0\xff\x00\xc3(e")

    def test_loss_ask_is_told_at_once(self):
        self.login()
        self.send(loss_ask(self.CONV, 0, 4242, 3))
        tell = self.receive_until(lambda s: s.get("cmd") == LTELL)
        self.assertEqual(tell["ts"], 4242)
        self.assertEqual(tell["sn"], 0)
        self.assertEqual(tell["len"], 0)
        self.assertEqual(tell["rate"], 100)  # no rate computed before 6 asks

    def test_download_rate_after_six_asks(self):
        self.login()
        # No rate was computed yet, so the node counts from zero: this side
        # claims twice as many datagrams as it sent (the sixth ask included).
        self.send(loss_ask(self.CONV, 0, 1, self.index))
        self.receive_until(lambda s: s.get("cmd") == LTELL)
        self.send(loss_ask(self.CONV, 6, 2, 2 * self.index))
        tell = self.receive_until(lambda s: s.get("cmd") == LTELL and s["sn"] == 6)
        self.assertEqual(tell["rate"], 50)

    def test_node_asks_for_loss(self):
        self.login()
        ask = self.receive_until(lambda s: s.get("cmd") == LASK, timeout=4.0)
        self.assertEqual(ask["len"], 0)
        self.assertGreaterEqual(ask["emitted"], 1)
        # Answering it feeds the node's round-trip; nothing breaks.
        self.send(loss_tell(self.CONV, ask["sn"], ask["ts"], 100))
        self.node.command(cmd="send", text="after")
        self.receive_until(lambda s: s.get("cmd") == PUSH and s["data"] == b"after")

    def test_unacknowledged_push_is_sent_again(self):
        seen = self.login()
        self.send(ack(self.CONV, 0, seen["push"]["ts"], 1))
        self.node.command(cmd="send", text="again")
        first = self.receive_until(lambda s: s.get("cmd") == PUSH and s["data"] == b"again")
        # No ack: the same segment comes back, same sn, later timestamp.
        second = self.receive_until(lambda s: s.get("cmd") == PUSH and s["data"] == b"again")
        self.assertEqual(first["sn"], second["sn"])
        self.assertGreaterEqual(second["ts"], first["ts"])
        self.send(ack(self.CONV, first["sn"], first["ts"], 2))

    def test_window_ask_is_told(self):
        self.login()
        self.send(header(self.CONV, WASK, una=1))
        tell = self.receive_until(lambda s: s.get("cmd") == WINS)
        self.assertEqual(tell["len"], 0)
        self.assertGreater(tell["wnd"], 0)

    def test_new_conversation_on_the_port_of_a_closed_one(self):
        # A client that logged out is gone; the kernel may give its port to
        # the next client, whose conversation starts afresh.
        self.login()
        self.assertEqual(self.node.wait("login")["conv"], self.CONV)
        self.send(push(self.CONV, 1, b"logout", una=1))
        self.node.wait("logout")
        other = self.CONV + 1
        self.sock.sendto(datagram(self.index, push(other, 0, b"AUTHtoken=next")), self.addr)
        login = self.node.wait("login")
        self.assertEqual(login["conv"], other)
        # Compared, not printed: the params carry the token.
        self.assertTrue(login["params"] == {"token": "next"}, "not the second login's params")

    def test_other_conversation_of_an_open_one_is_dropped(self):
        self.login()
        self.sock.sendto(datagram(self.index, push(self.CONV + 1, 0, b"AUTHtoken=x")), self.addr)
        self.node.wait("dropped")

    def test_raw_logout(self):
        self.login()
        self.node.command(cmd="raw_logout")
        self.receive_until(lambda s: s.get("raw_logout"))

    def test_malformed_datagrams_are_dropped(self):
        self.login()
        cases = [
            b"\x01\x02\x03",                                         # no index
            struct.pack("<I", 50) + b"\x00" * 25,                    # short header
            datagram(51, push(self.CONV, 9, b"abc"))[:-1],           # push past the end
            datagram(52, header(self.CONV, LASK, length=0)),         # loss-ask without count
            datagram(53, header(self.CONV, LTELL, length=0) + b"\x01"),  # half a rate
            datagram(54, header(self.CONV + 1, WINS)),               # other conversation
            datagram(55, header(self.CONV, 80)),                     # unknown command
        ]
        for bad in cases:
            self.sock.sendto(bad, self.addr)
            dropped = self.node.wait("dropped")
            self.assertEqual(dropped["size"], len(bad))
        # The conversation goes on.
        self.node.command(cmd="send", text="fine")
        self.receive_until(lambda s: s.get("cmd") == PUSH and s["data"] == b"fine")

    def test_first_datagram_must_parse(self):
        for bad in (b"", b"\x00" * 7, datagram(1, header(1, 1))):
            self.sock.sendto(bad, self.addr)
            self.assertEqual(self.node.wait("dropped")["size"], len(bad))
        self.node.command(cmd="stats")
        self.assertEqual(self.node.wait("stats")["conns"], [])


class AgainstService(unittest.TestCase):
    """The service's kcp component answers JSON-RPC through the signalling rules."""
    CONV = 0x00C0FFEE

    def setUp(self):
        sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(
            os.path.abspath(__file__)))))
        from service.client import ServiceProcess
        os.environ["ZELK_KCP_NODE"] = NODE
        self.svc = ServiceProcess(["kcp"], extra_args=["--no-ipv6"])
        self.svc.start()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.addr = ("127.0.0.1", self.svc.port("kcp"))

    def tearDown(self):
        self.sock.close()
        self.svc.stop()

    def pushes(self, count, timeout=5.0):
        got, deadline = [], time.monotonic() + timeout
        while len(got) < count and time.monotonic() < deadline:
            try:
                data, _ = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            _, segs = parse(data)
            got += [s for s in segs if s["cmd"] == PUSH]
        return got

    def test_request_result_and_notification(self):
        self.svc.control("ws/rule", server="kcp", method="joinRoom",
                         result={"sessionId": "s1"},
                         push=[{"method": "userJoined", "params": {"u": 1}, "seq": 3}])
        self.sock.sendto(datagram(1, push(self.CONV, 0, b"AUTHtoken=t%2B1", ts=1)), self.addr)
        self.assertEqual(self.pushes(1)[0]["data"], b"login")
        request = b'{"jsonrpc":"2.0","method":"joinRoom","params":{"room":"r"},"id":0}'
        self.sock.sendto(datagram(2, push(self.CONV, 1, request, ts=2)), self.addr)
        answer, note = self.pushes(2)
        self.assertEqual(json.loads(answer["data"]),
                         {"jsonrpc": "2.0", "id": 0, "result": {"sessionId": "s1"}})
        self.assertEqual(json.loads(note["data"]),
                         {"jsonrpc": "2.0", "method": "userJoined", "params": {"u": 1}, "seq": 3})
        events = self.svc.control("ws/events", server="kcp", event="request")["events"]
        self.assertEqual(events[0]["params"], {"token": "t+1"})
        messages = self.svc.control("ws/messages", server="kcp")["messages"]
        self.assertEqual(messages[0]["method"], "joinRoom")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    NODE = sys.argv.pop(1)
    unittest.main()
