#!/usr/bin/python3
"""The checker's case expectations (run.json "expect") on hand-made runs: a run
that recovers as the engine's timers say passes, and each way a case can go
wrong fails it, named. Built on test_demo_check's passing run."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_check  # noqa: E402
import signal_cases  # noqa: E402
import test_demo_check  # noqa: E402

DROP_MS = 4000


def callback(t_ms, name, **args):
    return {"t_ms": t_ms, "thread": "zelkcore_notify", "name": name, "args": args}


def with_run(s, root, expect, faults, **extra):
    run = {"sides": ["a", "b"], "expect": expect, "faults": faults}
    run.update(extra)
    with open(os.path.join(root, "run.json"), "w") as f:
        json.dump(run, f)


def recovered(root, s, rounds=1, lost=1, recovery_ms=20, exit_early=False):
    """Alice's link dropped at 4 s and came back as the engine should."""
    a = s["a"]["callbacks"]
    for c in a:
        if c["name"] == "OnExitRoom":  # heard after the driver's ExitRoom, as in a run
            c["t_ms"] = s["a"]["exit_call_ms"] + 50
    for i in range(lost):
        a.append(callback(DROP_MS + 10 + i, "OnConnectionLost"))
    for i in range(rounds):
        a.append(callback(DROP_MS + 12 + i * signal_cases.ROUND_MS, "OnTryToReconnect"))
    a.append(callback(DROP_MS + 12 + (rounds - 1) * signal_cases.ROUND_MS + recovery_ms,
                      "OnConnectionRecovery"))
    if exit_early:
        a.append(callback(DROP_MS + 100, "OnExitRoom", reason=1))
    # Messages every 500 ms, going on after it.
    for side in s.values():
        for n, m in enumerate(side["messages_received"], 1):
            m["t_ms"] = 500 * n + 30
        for n, m in enumerate(side["messages_sent"], 1):
            m["t_ms"] = 500 * n
    with_run(s, root, {"a": {"recovery": signal_cases.RECOVERY},
                       "b": {"recovery": signal_cases.NO_LOSS}},
             [{"kind": "ws_drop", "t_ms": DROP_MS}])


def message_lost_at_drop(root, s, told=True):
    recovered(root, s)
    # alice#6 went out at 3 s and never arrived.
    del s["b"]["messages_received"][5]
    if told:
        s["a"]["callbacks"].append(callback(DROP_MS + 15, "OnError", code=-3304,
                                            message="unknown mpc no connected"))


def uninit(root, s, exits=1, return_ms=40, ended_ms=6000):
    a = s["a"]
    a["callbacks"] = [c for c in a["callbacks"] if c["name"] != "OnExitRoom"]
    a["callbacks"] += [callback(DROP_MS + 10, "OnConnectionLost"),
                       callback(DROP_MS + 12, "OnTryToReconnect")]
    a["callbacks"] += [callback(DROP_MS + 60 + i, "OnExitRoom", reason=0) for i in range(exits)]
    a["calls"] = [{"t_ms": DROP_MS + 30 + return_ms, "op": "UnInitialize", "result": None,
                   "args": {"after": "OnTryToReconnect", "ms": return_ms}}]
    with_run(s, root, {"a": {"uninit": {"return_ms": signal_cases.UNINIT_RETURN_MS,
                                        "exit_ms": signal_cases.EXIT_AFTER_UNINIT_MS}}},
             [{"kind": "room_drop", "t_ms": DROP_MS}], exits={"a": 0, "b": 0},
             ended_ms={"a": ended_ms, "b": 9500}, checks={"a": ["messages"], "b": ["messages"]})


def moved(root, s, back_to_old=False):
    nodes = {"n1": [{"user": "alice", "method": "sendMessage", "msg": "0alice#%d" % n}
                    for n in range(1, 6)],
             "n2": [{"user": "alice", "method": "syncRoom", "msg": None}] +
                   [{"user": "alice", "method": "sendMessage", "msg": "0alice#%d" % n}
                    for n in range(6, 11)]}
    if back_to_old:
        nodes["n1"].append({"user": "alice", "method": "sendMessage", "msg": "0alice#9"})
    for n, m in enumerate(s["b"]["messages_received"], 1):
        m["t_ms"] = 500 * n + 30
    with_run(s, root, {"a": {"recovery": signal_cases.NO_LOSS, "moved": {"gap_ms": 2000}}},
             [{"kind": "move", "t_ms": DROP_MS, "result": {"from": "n1", "to": "n2"}}],
             node_requests=nodes)


def bytes_pushed(root, s, arrived=True, java=False, java_got=None):
    raw = signal_cases.INVALID_UTF8[1:]
    hexed = raw.hex()
    got = s["b"]["messages_received"]
    if java:  # side b in Java: the String it got, U+FFFD for what is not UTF-8
        s["b"]["driver"] = "java"
        hexed = signal_cases.as_java(raw) if java_got is None else java_got
    if arrived:
        got.insert(6, {"user": "alice", "cmd": 1, "hex": hexed, "t_ms": DROP_MS + 5,
                       "text": "bad"})
    for n, m in enumerate(got):
        m.setdefault("t_ms", 500 * n)
        m["t_ms"] = m["t_ms"] if m.get("hex") == hexed else 500 * n
        m.setdefault("cmd", 1)
    with_run(s, root, {"b": {"received_bytes": {"from": "alice", "cmd": 1, "hex": raw.hex(),
                                                "java_hex": signal_cases.as_java(raw)}}},
             [{"kind": "push_bytes", "t_ms": DROP_MS}], injected={"b": [hexed]})


# (case, spoiler, words every failure must include; [] for a run that passes)
CASES = [
    ("recovered on the first round", recovered, []),
    ("a second round", lambda r, s: recovered(r, s, rounds=2),
     ["a: [case] OnConnectionRecovery on the first round", "2 rounds"]),
    ("lost told twice", lambda r, s: recovered(r, s, lost=2), ["a: [case] OnConnectionLost once"]),
    ("slow recovery", lambda r, s: recovered(r, s, recovery_ms=4000),
     ["a: [case] OnConnectionRecovery on the first round: 4000 ms"]),
    ("room left on a drop", lambda r, s: recovered(r, s, exit_early=True),
     ["a: [case] no OnExitRoom before the driver's ExitRoom"]),
    ("message failed and its sender told", message_lost_at_drop, []),
    ("message lost silently", lambda r, s: message_lost_at_drop(r, s, told=False),
     ["b: every numbered message of alice once and in order", "missing ['alice#6']"]),
    ("uninitialized mid-reconnect", uninit, []),
    ("two exits after UnInitialize", lambda r, s: uninit(r, s, exits=2),
     ["a: [case] OnExitRoom(0) once (got [0, 0]"]),
    ("UnInitialize hangs", lambda r, s: uninit(r, s, return_ms=5000),
     ["a: [case] UnInitialize returned after 5000 ms"]),
    ("process lingers", lambda r, s: uninit(r, s, ended_ms=20000),
     ["a: [case] the process ended by itself"]),
    ("moved", moved, []),
    ("messages back on the old node", lambda r, s: moved(r, s, back_to_old=True),
     ["a: [case] after the move the room went on through n2"]),
    ("invalid UTF-8 arrived", bytes_pushed, []),
    ("invalid UTF-8 lost", lambda r, s: bytes_pushed(r, s, arrived=False),
     ["b: [case] the custom command of invalid UTF-8 from alice arrived once"]),
    ("invalid UTF-8 arrived at a Java side", lambda r, s: bytes_pushed(r, s, java=True), []),
    ("a Java side got other bytes", lambda r, s: bytes_pushed(
        r, s, java=True, java_got=signal_cases.INVALID_UTF8[1:].hex()),
     ["b: [case] the custom command of invalid UTF-8 from alice arrived once"]),
]


class SignalCheckTest(unittest.TestCase):
    def test_each_case_is_judged(self):
        for name, change, words in CASES:
            with self.subTest(name):
                with tempfile.TemporaryDirectory() as root:
                    test_demo_check.make_run(root, change)
                    report = demo_check.check_run(root)
                text = "\n".join(report.failures)
                if not words:
                    self.assertEqual(report.failures, [], name)
                    self.assertTrue(any("[case]" in p for p in report.passes), name)
                    continue
                self.assertTrue(report.failures, name + " passed")
                for w in words:
                    self.assertIn(w, text)

    def test_ctest_runs_every_row(self):
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                               "CMakeLists.txt")) as f:
            text = f.read()
        listed = text.split("foreach(signal_case ")[1].split(")")[0].split()
        self.assertEqual(listed, [row["name"] for row in signal_cases.CASES])

    def test_every_row_names_known_faults_and_expectations(self):
        import signal_run
        known = {"recovery", "failed_messages_at_least", "reports_during_drop", "refused_sync",
                 "moved", "uninit", "received_bytes"}
        for row in signal_cases.CASES:
            with self.subTest(row["name"]):
                for _, kind, _ in row["faults"]:
                    self.assertIn(kind, signal_run.FAULTS)
                for exp in row["expect"].values():
                    self.assertTrue(set(exp) <= known, set(exp) - known)
                for groups in row.get("checks", {}).values():
                    self.assertTrue(set(groups) <= set(demo_check.CHECK_GROUPS))


if __name__ == "__main__":
    unittest.main()
