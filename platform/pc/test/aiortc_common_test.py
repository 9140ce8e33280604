"""The shared side of the aiortc test peers: bad lines are reported and
skipped, a description aiortc cannot take is reported, and the peer ends
when its stdin closes. Run with /usr/bin/python3."""

import json
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "aiortc_peer.py")
# Bounds every wait on the peer; a peer that hangs fails the test.
WAIT_S = 30


def run_peer(role, lines):
    """Runs the data channel peer, feeds it `lines` and closes its stdin;
    returns the JSON objects it printed and its exit code."""
    proc = subprocess.Popen(
        [sys.executable, "-B", PEER, role],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    try:
        out, err = proc.communicate("".join(line + "\n" for line in lines), timeout=WAIT_S)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise AssertionError("the peer did not end after its stdin closed")
    messages = [json.loads(line) for line in out.splitlines() if line.strip()]
    return messages, proc.returncode, err


def errors(messages):
    return [m["error"] for m in messages if m.get("event") == "error"]


class AiortcCommonTest(unittest.TestCase):
    def test_bad_lines_are_reported_and_skipped(self):
        cases = [
            ("not JSON", "{nope", "not JSON"),
            ("not an object", "[1, 2]", "not a JSON object"),
            ("wrong type", json.dumps({"type": "answer", "sdp": "v=0"}), "expected an offer"),
            ("no sdp", json.dumps({"type": "offer"}), "expected an offer"),
        ]
        for name, line, want in cases:
            with self.subTest(name):
                messages, code, err = run_peer("answer", [line])
                self.assertEqual(code, 0, err)
                got = errors(messages)
                self.assertEqual(len(got), 1, messages)
                self.assertIn(want, got[0])
                # Nothing was answered: no offer ever came.
                self.assertFalse([m for m in messages if m.get("type") == "answer"])

    def test_bad_description_is_reported(self):
        messages, code, err = run_peer("offer", [json.dumps({"type": "answer", "sdp": "garbage"})])
        self.assertEqual(code, 0, err)
        self.assertEqual(messages[0].get("type"), "offer")
        self.assertIn("v=0", messages[0]["sdp"])
        self.assertTrue(any("negotiation failed" in e for e in errors(messages)), messages)

    def test_ends_when_stdin_closes_before_any_offer(self):
        messages, code, err = run_peer("answer", [])
        self.assertEqual(code, 0, err)
        self.assertEqual(errors(messages), [])


if __name__ == "__main__":
    unittest.main()
