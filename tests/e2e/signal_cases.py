"""The signalling cases of the e2e suite: one row per case, run by signal_run.py.

Each row: the run's length, the service's components, driver options per side,
the faults the runner makes through the service's control endpoint (at ms after
the start), which of the demo's checks apply per side, and what the row expects
besides (judged by demo_check.check_expectations). Bounds are the engine's
timers plus the slack stated here; the measured times are printed by the checker.
"""

ROOM = "demo-room@demo-app"  # the room's key at the service
# 21 s runs: thirds of 7 s, so that the camera's slow return after the player
# (seconds on a loaded machine) leaves two thirds of its frames to arrive.
COMPONENTS = ["vt", "room:n1", "room:n2", "room-kcp", "media", "http"]
ALL_CHECKS = ["room", "frames", "pictures", "tones", "messages", "statistics"]

# Slack over the engine's timers, in ms (loopback; a loaded machine included).
DETECT_SLACK_MS = 1000  # a closed link is noticed at once
AT_ONCE_SLACK_MS = 500  # "at once": the first reconnect round has no delay
ROUND_MS = 5000  # the next reconnect round comes this long after a failed one
ROUND_SLACK_MS = 2000  # a first round connects, joins and syncs within this
MESSAGE_EVERY_MS = 500  # the drivers' numbered messages
MESSAGE_GAP_SLACK_MS = 1500
DC_RECONNECT_MS = 5000  # the report channel comes back this long after it closed
DC_SLACK_MS = 3000
UNINIT_RETURN_MS = 3000  # UnInitialize returns within this
EXIT_AFTER_UNINIT_MS = 10000  # and the process ends within this
INVALID_UTF8 = b"0" + b"bad \xff\xfe \xc3\x28 utf8 \xed\xa0\x80 end"  # "0": command id 1

RECOVERY = {"lost": 1, "try_at_once_ms": AT_ONCE_SLACK_MS, "detect_ms": DETECT_SLACK_MS,
            "first_round_ms": ROUND_SLACK_MS, "round_ms": ROUND_MS, "exit_room": False,
            "messages_resume_ms": MESSAGE_EVERY_MS + MESSAGE_GAP_SLACK_MS}
NO_LOSS = {"lost": 0}



def as_java(data):
    """Hex of the UTF-8 of the String a Java listener gets for these bytes: the binding
    replaces each maximal ill-formed subsequence by U+FFFD (Python's "replace" does the same)."""
    return data.decode("utf-8", "replace").encode("utf-8").hex()


CASES = [
    {
        "name": "ws_drop",
        "what": "the node resets one side's link; a message pending then is failed to its sender",
        "seconds": 21,
                # The hold catches the message of about 3.5 s: still unanswered at the drop.
        "faults": [(3000, "hold_message", {"user": "alice"}),
                   (4000, "ws_drop", {"user": "alice", "how": "reset"})],
        "expect": {"a": {"recovery": RECOVERY, "failed_messages_at_least": 1},
                   "b": {"recovery": NO_LOSS}},
    },
    {
        "name": "room_drop",
        "what": "the room service closes every member's link while the report channels are "
                "down (closed by the server a second before)",
        "seconds": 21,
        # Not at the same instant: the stand-in (aiortc) drops what is in flight when it
        # resets a stream, so a record sent at the very moment of the close could be lost
        # by the fixture, not by the engine.
        "faults": [(3000, "close_report_channels", {}),
                   (4000, "room_drop", {"how": "close"})],
        "expect": {"a": {"recovery": RECOVERY, "reports_during_drop": {
                             "reopen_ms": DC_RECONNECT_MS + DC_SLACK_MS}},
                   "b": {"recovery": RECOVERY, "reports_during_drop": {
                             "reopen_ms": DC_RECONNECT_MS + DC_SLACK_MS}}},
    },
    {
        "name": "refused_sync",
        "what": "after a drop the node refuses syncRoom: one OnError(-3302), then a new "
                "token and EnterRoom",
        "seconds": 21,
        "driver": {"a": ["--reenter-on-error", "-3302"]},
        # Early in the first third, so its last picture is of the camera published again.
        "faults": [(2500, "refuse_sync", {}),
                   (2500, "room_drop", {"user": "alice", "how": "reset"})],
        "expect": {"a": {"refused_sync": {"error_ms": DETECT_SLACK_MS + ROUND_SLACK_MS,
                                          "reenter_ms": ROUND_SLACK_MS + 1000}},
                   "b": {"recovery": NO_LOSS}},
    },
    {
        "name": "node_move",
        "what": "the room moves one side to the other node mid-run",
        "seconds": 21,
        "faults": [(4000, "move", {"user": "alice"})],
        "expect": {"a": {"recovery": NO_LOSS, "moved": {
                             "gap_ms": MESSAGE_EVERY_MS + MESSAGE_GAP_SLACK_MS}},
                   "b": {"recovery": NO_LOSS}},
    },
    {
        "name": "uninit_mid_reconnect",
        "what": "UnInitialize while a reconnect round hangs on a silent node",
        "seconds": 10,
        "driver": {"a": ["--uninit-on", "OnTryToReconnect"]},
        "faults": [(3000, "silence_nodes", {}),
                   (3000, "room_drop", {"user": "alice", "how": "reset"})],
        # The side shut down sees no more of the room, its peer no more of it.
        "checks": {"a": ["messages"], "b": ["messages"]},
        "expect": {"a": {"uninit": {"return_ms": UNINIT_RETURN_MS,
                                    "exit_ms": EXIT_AFTER_UNINIT_MS}}},
    },
    {
        "name": "invalid_utf8",
        "what": "the room pushes a custom command with invalid UTF-8 from the peer",
        "seconds": 21,
        "faults": [(4000, "push_bytes", {"to": "bob", "from": "alice",
                                         "msg_hex": INVALID_UTF8.hex()})],
        "expect": {"b": {"recovery": NO_LOSS, "received_bytes": {"from": "alice", "cmd": 1,
                                            "hex": INVALID_UTF8[1:].hex(),
                                            "java_hex": as_java(INVALID_UTF8[1:])}}},
    },
]


def case(name):
    for row in CASES:
        if row["name"] == name:
            return row
    raise KeyError(name)
