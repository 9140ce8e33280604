#!/usr/bin/python3
"""The namespace rows' expectations on hand-made sides: counter gaps against the clean
run, engine log times put on the run's clock, a blackhole ridden out or not, the
loss callbacks, waived checks."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_check  # noqa: E402
import netns_check  # noqa: E402

PHASES = [{"index": i + 1, "start_ms": i * 10000, "end_ms": (i + 1) * 10000} for i in range(3)]


def side(counters, callbacks=(), enter_called=100):
    return {"user": "alice", "peer": "bob", "phases": PHASES,
            "counters": {"bob": {"big": counters}},
            "calls": [{"op": "EnterRoom", "t_ms": enter_called + 5,
                       "args": {"called_ms": enter_called}}],
            "callbacks": [{"name": n, "t_ms": t, "args": {}} for n, t in callbacks]}


def steady(skip=()):
    """One read every 100 ms over the camera thirds, counters skipping `skip`."""
    reads, n = [], 0
    for p in (1, 3):
        for t in range((p - 1) * 10000, p * 10000, 100):
            n += 1
            if n not in skip:
                reads.append([t, p, n])
    return reads


def log_lines(entries, logged_enter=50):
    lines = ["I/zelkcore_impl_room.cc: [000:%03d][1] (line 1): call EnterRoom, room_params:[]"
             % logged_enter]
    for ms, text in entries:
        lines.append("I/mrl_peer_connection.cc: [%03d:%03d][1] (line 2): %s"
                     % (ms // 1000, ms % 1000, text))
    return "\n".join(lines) + "\n"


def ice(cid, state):
    return "OnIceState_w: (zelkcore:)  id: %s, Ice conn state change to %s" % (cid, state)


class NetnsCheckTest(unittest.TestCase):
    def test_counter_gaps_count_only_the_steady_camera_thirds(self):
        # 5500 is in the first third's steady part; 25 and 20500 are outside it.
        gaps, _ = netns_check.counter_gaps(side(steady(skip={25, 55, 56, 205})), "bob")
        self.assertEqual(1, gaps)

    def test_gaps_are_judged_against_the_clean_run_with_slack(self):
        with tempfile.TemporaryDirectory() as base:
            os.makedirs(os.path.join(base, "a"))
            with open(os.path.join(base, "a", "summary.json"), "w") as f:
                json.dump(side(steady(skip={50})), f)
            for skip, ok in (({50, 60, 70}, True), ({50, 60, 70, 80}, False)):
                r = demo_check.Report()
                r.measures = []
                netns_check.check_gaps(r, "a", side(steady(skip=skip)), "bob",
                                       {"baseline": base}, 2)
                self.assertEqual(ok, not r.failures, r.failures)
            r = demo_check.Report()
            r.measures = []
            netns_check.check_gaps(r, "a", side(steady()), "bob", {"baseline": "/nonexistent"}, 2)
            self.assertTrue(r.failures[0].startswith("a: a clean run"))

    def run_blackhole(self, entries, expect, callbacks=(), reads=None):
        with tempfile.TemporaryDirectory() as out:
            os.makedirs(os.path.join(out, "a"))
            with open(os.path.join(out, "a", "stderr.log"), "w") as f:
                f.write(log_lines(entries))
            s = side(reads if reads is not None else steady(), callbacks)
            s["exit_call_ms"] = 29000
            net = {"blackhole": ["a", 3000, 3000],
                   "events": [{"on": True, "t_ms": 3000}, {"on": False, "t_ms": 6000}]}
            r = demo_check.Report()
            r.measures = []
            netns_check.check_blackhole(r, out, net, expect, {"a": s}, {"a": "bob"})
            return r

    def test_engine_times_follow_the_enter_room_call(self):
        with tempfile.TemporaryDirectory() as out:
            with open(os.path.join(out, "stderr.log"), "w") as f:
                f.write(log_lines([(4000, ice("c1", "Disconnected"))]))
            log = netns_check.engine_log(out, side([]))
            self.assertEqual([("c1", [(4050, "Disconnected")])],
                             list(netns_check.ice_states(log).items()))

    def test_a_ridden_out_blackhole_passes_and_a_failed_one_does_not(self):
        expect = {"ice_ridden_out": True, "frames_back_ms": 2500}
        back = [(5000, ice("c1", "Disconnected")), (6100, ice("c1", "Connected"))]
        self.assertEqual([], self.run_blackhole(back, expect).failures)
        failed = [(5000, ice("c1", "Disconnected")), (5900, ice("c1", "Failed"))]
        r = self.run_blackhole(failed, expect)
        self.assertTrue(any("never Failed" in f for f in r.failures), r.failures)
        # Frames that come back late fail the bound.
        late = [x for x in steady() if not 3000 <= x[0] <= 9000]
        r = self.run_blackhole(back, expect, reads=late)
        self.assertTrue(any("camera stream back within 2500 ms" in f for f in r.failures))

    def test_the_long_blackhole_wants_the_timer_and_the_loss_callbacks(self):
        expect = {"streams_fail_ms": [5000, 2000], "connection_lost": True,
                  "round_ms": [5000, 1500], "recovery_after_end_ms": 8000}
        entries = [(4000, ice("c1", "Disconnected")),
                   (9000, "disconnect timeout, go Failed active, id: c1"),
                   (7000, ice("c2", "Connected")),
                   (5010, "(zelkcore:) reconnect count[1]"),
                   (5600, "(zelkcore:) signal error, error: 409, url: kcp://x"),
                   (10600, "(zelkcore:) reconnect count[2]")]
        callbacks = [("OnConnectionLost", 5000), ("OnTryToReconnect", 5010),
                     ("OnTryToReconnect", 10600), ("OnConnectionRecovery", 10700)]
        r = self.run_blackhole(entries, expect, callbacks)
        self.assertEqual([], r.failures)
        # The next round 8 s after the failure before it.
        slow = entries[:-1] + [(13600, "(zelkcore:) reconnect count[2]")]
        r = self.run_blackhole(slow, expect, callbacks)
        self.assertTrue(any("each later round" in f for f in r.failures), r.failures)
        # No loss callback, and the timer fired late.
        entries[1] = (12000, entries[1][1])
        r = self.run_blackhole(entries, expect, callbacks[2:])
        self.assertTrue(any("OnConnectionLost once" in f for f in r.failures), r.failures)
        self.assertTrue(any("failed on the 5000 ms timer" in f for f in r.failures), r.failures)

    def test_waived_checks_pass_with_their_reason(self):
        r = demo_check.Report()
        r.check(False, "a", "bob's big stream: 1 of 9 frames")
        r.check(False, "a", "bob's microphone tone (660 Hz) heard in phase 3")
        netns_check.apply_waivers(r, [["a: bob's big stream", "the outage"]])
        self.assertEqual(["a: bob's microphone tone (660 Hz) heard in phase 3"], r.failures)
        self.assertIn("waived: a: bob's big stream: 1 of 9 frames (the outage)", r.passes)

    def test_frames_are_judged_against_what_the_encoder_sent(self):
        # 15 fps, then 5 fps from 20 s (the estimate fell); statistics every 2 s from
        # 1 s, the last at 29 s, so its rate also counts for the run's last second.
        stats = [{"t_ms": t, "local": [{"stream_type": 1, "frame_rate": 15 if t < 20000 else 5}]}
                 for t in range(1000, 30000, 2000)]
        sender = {"phases": PHASES, "statistics": stats, "frames_sent": {"big": [150, 150, 150]}}
        self.assertEqual(10 * 30 + 5 * 10 + 5, netns_check.encoded_frames(sender, "big"))
        self.assertEqual(0, netns_check.encoded_frames(sender, "sub"))
        for received, ok in ((240, True), (230, False)):
            r = demo_check.Report()
            r.measures = []
            receiver = {"frames_received": {"bob": {"big": [received], "sub": [0]}}}
            netns_check.check_frames_of_encoder(r, "a", receiver, "bob", sender)
            self.assertEqual(ok, any("bob's big stream: %d of the about 355" % received in x
                                     for x in r.passes), r.failures)
            # No sub stream was sent: that is a failure, not a pass by default.
            self.assertTrue(any("bob's sub stream" in x for x in r.failures))

    def test_rounds_are_timed_from_the_failure_before(self):
        quoted = 'msg:{"log":"(zelkcore:) signal error, error: 409"}'
        entries = [(1000, "(zelkcore:) reconnect count[1]"),
                   (11000, "(zelkcore:) signal error, error: 409, url: kcp://x"),
                   (11300, quoted),  # a report record quoting the line: not a failure
                   (16000, "(zelkcore:) reconnect count[2]"),
                   (17000, "(zelkcore:) signal error, error: 409, url: kcp://x"),
                   (22500, "(zelkcore:) reconnect count[3]")]
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "stderr.log"), "w") as f:
                f.write(log_lines(entries))
            log = netns_check.engine_log(d, side([]))
        self.assertEqual([5000, 5500], netns_check.round_waits(log))

    def test_a_row_may_want_a_smaller_tone_share(self):
        r = demo_check.Report()
        r.check(False, "a", "bob's music tone (1750 Hz) heard in phase 2 (share 0.045)")
        r.check(False, "a", "bob's media file tone (1250 Hz) heard in phase 2 (share 0.012)")
        r.check(False, "a", "bob's music tone (1750 Hz) not heard in phase 1 (share 0.045)")
        netns_check.apply_tone_share(r, 0.03)
        self.assertEqual(["a: bob's media file tone (1250 Hz) heard in phase 2 (share 0.012)",
                          "a: bob's music tone (1750 Hz) not heard in phase 1 (share 0.045)"],
                         r.failures)
        self.assertTrue(any("(share 0.045): at least 0.03 wanted" in x for x in r.passes))


if __name__ == "__main__":
    unittest.main()
