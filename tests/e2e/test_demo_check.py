#!/usr/bin/python3
"""The demo checker on small hand-made runs: a whole run passes, and each
fault a run can show (a cut stream, a wrong picture, a missing tone, a lost or
doubled message, late statistics, a second exit, a leaked secret) fails it,
named."""
import json
import os
import struct
import sys
import tempfile
import unittest
import wave
import zlib

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_check  # noqa: E402

W, H = 160, 90
RATE = 8000
SECONDS = 9
SECRET = "sig-0123456789abcdef"
USERS = {"a": ("alice", 440, 1000, 1500), "b": ("bob", 660, 1250, 1750)}


def picture(kind):
    """The drivers' pictures, drawn small."""
    img = numpy.zeros((H, W, 3))
    for y in range(H):
        for x in range(W):
            if kind == "camera":
                by, bu, bv = demo_check.CAMERA_BARS[x * 8 // W]
                img[y, x] = demo_check.yuv_to_rgb(min(235, by + y * 16 // H), bu, bv)
            elif kind == "app":
                cell = W // 8
                yellow = (y // cell + x // cell) % 2 == 0
                img[y, x] = demo_check.yuv_to_rgb(
                    *(demo_check.APP_YELLOW if yellow else demo_check.APP_BLUE))
            else:
                img[y, x] = demo_check.FILE_RGB
    return img.astype(numpy.uint8)


def write_png(path, img, filter_type=1):
    h, w, _ = img.shape
    rows = b""
    for y in range(h):
        line = img[y].astype(numpy.int32).reshape(-1)
        if filter_type == 1:  # Sub, so the decoder's filters are exercised
            enc = line.copy()
            enc[3:] = (line[3:] - line[:-3]) & 0xFF
        else:
            enc = line
        rows += bytes([filter_type]) + bytes(enc.astype(numpy.uint8))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def write_wav(path, peer, drop=None):
    """The peer's tones in their phases; `drop` leaves one (name, phase) out."""
    _, mic, file_hz, music_hz = peer
    n = SECONDS * RATE
    t = numpy.arange(n) / RATE
    phase = (t * 3 // SECONDS).astype(int) + 1
    out = numpy.zeros(n)
    for name, hz, phases in (("mic", mic, (1, 2, 3)), ("file", file_hz, (2,)),
                             ("music", music_hz, (2,))):
        for p in phases:
            if drop == (name, p):
                continue
            out += numpy.where(phase == p, 3000 * numpy.sin(2 * numpy.pi * hz * t), 0)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(out.astype(numpy.int16).tobytes())


def summary(side):
    user, mic, file_hz, music_hz = USERS[side]
    peer = USERS["b" if side == "a" else "a"][0]
    phases = [{"index": i + 1, "start_ms": i * 3000, "end_ms": (i + 1) * 3000,
               "big": "file" if i == 1 else "camera", "sub": "app" if i == 2 else ""}
              for i in range(3)]
    cb = [("OnEnterRoom", {"result": 120}), ("OnRemoteUserEnterRoom", {"user": peer}),
          ("OnUserAudioAvailable", {"user": peer, "available": True}),
          ("OnUserVideoAvailable", {"user": peer, "available": True}),
          ("OnFirstAudioFrame", {"user": peer}),
          ("OnFirstVideoFrameDecoded", {"user": peer, "stream_type": 0}),
          ("OnUserSubStreamAvailable", {"user": peer, "available": True}),
          # As the engine tells it: the screen's first frame with type 0.
          ("OnFirstVideoFrameDecoded", {"user": peer, "stream_type": 0})]
    if side == "b":
        cb.append(("OnRemoteUserLeaveRoom", {"user": peer, "reason": 0}))
    cb.append(("OnExitRoom", {"reason": 0}))
    pictures = []
    for p in phases:
        pictures.append({"phase": p["index"], "user": peer, "stream": "big",
                         "file": "p%d_big.png" % p["index"]})
        if p["sub"]:
            pictures.append({"phase": 3, "user": peer, "stream": "sub", "file": "p3_sub.png"})
    return {
        "user": user, "peer": peer, "seconds": SECONDS, "start_epoch_ms": 1000,
        "first_to_leave": side == "a", "exit_call_ms": SECONDS * 1000 + (0 if side == "a" else 500),
        "stats_interval_ms": 2000, "tones": {"mic_hz": mic, "file_hz": file_hz, "music_hz": music_hz},
        "phases": phases,
        "callbacks": [{"t_ms": 100 * i, "thread": "zelkcore_notify", "name": n, "args": a}
                      for i, (n, a) in enumerate(cb)],
        "statistics": [{"t_ms": t} for t in range(500, SECONDS * 1000, 2000)],
        "messages_sent": [{"text": "%s#%d" % (user, n), "ok": True} for n in range(1, 11)],
        "messages_received": [{"user": peer, "text": "%s#%d" % (peer, n)} for n in range(1, 11)],
        "frames_sent": {"big": [45, 45, 45], "sub": [0, 0, 45]},
        "frames_received": {peer: {"big": [40, 44, 44], "sub": [0, 0, 40]}},
        "pictures": pictures, "wav": {"file": "playout.wav"},
    }


def make_run(root, change=None):
    """A complete passing run under `root`; `change(root, summaries)` spoils it."""
    summaries = {side: summary(side) for side in USERS}
    with open(os.path.join(root, "run.json"), "w") as f:
        json.dump({"sides": ["a", "b"]}, f)
    with open(os.path.join(root, "secrets.json"), "w") as f:
        json.dump([SECRET], f)
    for side in USERS:
        d = os.path.join(root, side)
        os.makedirs(d)
        for index, kind in ((1, "camera"), (2, "file"), (3, "camera")):
            write_png(os.path.join(d, "p%d_big.png" % index), picture(kind))
        write_png(os.path.join(d, "p3_sub.png"), picture("app"), filter_type=0)
        write_wav(os.path.join(d, "playout.wav"), USERS["b" if side == "a" else "a"])
        with open(os.path.join(d, "engine.log"), "w") as f:
            f.write("joined with a masked token ***\n")
    if change:
        change(root, summaries)
    for side, s in summaries.items():
        with open(os.path.join(root, side, "summary.json"), "w") as f:
            json.dump(s, f)


def cut_stream(root, s):
    # Bob's camera stops reaching Alice after the first phase.
    s["a"]["frames_received"]["bob"]["big"] = [40, 0, 0]
    s["a"]["pictures"] = [p for p in s["a"]["pictures"] if p["phase"] == 1 or p["stream"] == "sub"]


def wrong_picture(root, s):
    write_png(os.path.join(root, "b", "p2_big.png"), picture("camera"))


def lost_tone(root, s):
    write_wav(os.path.join(root, "a", "playout.wav"), USERS["b"], drop=("music", 2))


def leaking_tone(root, s):
    # The media file's tone heard after its phase ended.
    user, mic, file_hz, music_hz = USERS["b"]
    write_wav(os.path.join(root, "a", "playout.wav"), (user, mic, file_hz, music_hz))
    rate, samples = demo_check.read_wav(os.path.join(root, "a", "playout.wav"))
    t = numpy.arange(len(samples)) / rate
    samples = samples + numpy.where(t > 6, 3000 * numpy.sin(2 * numpy.pi * file_hz * t), 0)
    with wave.open(os.path.join(root, "a", "playout.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(numpy.clip(samples, -32767, 32767).astype(numpy.int16).tobytes())


def lost_message(root, s):
    del s["b"]["messages_received"][4]


def doubled_message(root, s):
    s["b"]["messages_received"].insert(3, dict(s["b"]["messages_received"][2]))


def reordered_messages(root, s):
    m = s["a"]["messages_received"]
    m[1], m[2] = m[2], m[1]


def refused_sends(root, s):
    for m in s["a"]["messages_sent"]:
        m["ok"] = False
    s["b"]["messages_received"] = []


def late_statistics(root, s):
    s["a"]["statistics"] = [x for x in s["a"]["statistics"] if x["t_ms"] < 3000]


def two_exits(root, s):
    s["b"]["callbacks"].append({"t_ms": 9999, "thread": "zelkcore_notify", "name": "OnExitRoom",
                                "args": {"reason": 0}})


def no_enter(root, s):
    s["a"]["callbacks"] = [c for c in s["a"]["callbacks"] if c["name"] != "OnEnterRoom"]


def no_leave_seen(root, s):
    s["b"]["callbacks"] = [c for c in s["b"]["callbacks"] if c["name"] != "OnRemoteUserLeaveRoom"]


def secret_in_log(root, s):
    with open(os.path.join(root, "b", "stderr.log"), "w") as f:
        f.write("VT request with sig %s\n" % SECRET)


def no_sub_first_frame(root, s):
    firsts = [c for c in s["b"]["callbacks"] if c["name"] == "OnFirstVideoFrameDecoded"]
    s["b"]["callbacks"].remove(firsts[-1])


def killed_driver(root, s):
    with open(os.path.join(root, "run.json"), "w") as f:
        json.dump({"sides": ["a", "b"], "exits": {"a": 0, "b": "killed"}}, f)


def missing_summary(root, s):
    del s["b"]


# (case, spoiler, words every failure line of the case must include)
CASES = [
    ("cut stream", cut_stream, ["a: bob's big stream: 40 of the 135",
                                "a: phase 2 big stream of bob shows the file picture (no frame)"]),
    ("wrong picture", wrong_picture, ["b: phase 2 big stream of alice shows the file picture"]),
    ("lost tone", lost_tone, ["a: bob's music tone (1750 Hz) heard in phase 2"]),
    ("tone out of phase", leaking_tone, ["a: bob's media file tone (1250 Hz) not heard in phase 3"]),
    ("lost message", lost_message, ["b: every numbered message of alice once and in order (10 sent, missing ['alice#5']"]),
    ("doubled message", doubled_message, ["more than once ['alice#3']"]),
    ("reordered messages", reordered_messages, ["a: every numbered message of bob", "out of order"]),
    ("refused sends", refused_sends, ["b: alice sent numbered messages (0 accepted of 10)"]),
    ("late statistics", late_statistics, ["a: statistics every 2000 ms"]),
    ("two exits", two_exits, ["b: OnExitRoom(0) once (got [0, 0])"]),
    ("no enter", no_enter, ["a: OnEnterRoom of 0 or more (got [])", "a: statistics every"]),
    ("no leave seen", no_leave_seen, ["b: alice leaving seen"]),
    ("secret in a log", secret_in_log, ["all: no token, sig or node authentication", "b/stderr.log"]),
    ("no first frame of the screen", no_sub_first_frame, ["b: first video frame of alice's shared screen"]),
    ("killed driver", killed_driver, ["b: the driver ended by itself with 0 (got killed"]),
    ("missing summary", missing_summary, ["b: summary.json readable", "a: a summary of the peer bob"]),
]


class DemoCheckTest(unittest.TestCase):
    def run_case(self, change):
        with tempfile.TemporaryDirectory() as root:
            make_run(root, change)
            return demo_check.check_run(root)

    def test_a_whole_run_passes(self):
        report = self.run_case(None)
        self.assertEqual(report.failures, [])
        self.assertGreater(len(report.passes), 40)

    def test_each_fault_fails_the_run_and_is_named(self):
        for name, change, words in CASES:
            with self.subTest(name):
                report = self.run_case(change)
                self.assertTrue(report.failures, name + " passed")
                text = "\n".join(report.failures)
                for w in words:
                    self.assertIn(w, text)
                # A leak is named by where it is, never by any of its characters.
                self.assertTrue(SECRET[:4] not in text, name + ": the report shows the secret")

    def test_the_command_exits_non_zero_on_a_cut_stream(self):
        import subprocess
        with tempfile.TemporaryDirectory() as root:
            make_run(root, cut_stream)
            done = subprocess.run(["/usr/bin/python3", "-B", demo_check.__file__, root],
                                  capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 1)
        self.assertIn("MISSING a: bob's big stream", done.stdout)

    def test_a_resized_picture_is_still_recognised(self):
        refs = demo_check.reference_grids()
        with tempfile.TemporaryDirectory() as root:
            for kind in ("camera", "file", "app"):
                path = os.path.join(root, kind + ".png")
                # Twice as large, as a relay that scales up would give it.
                write_png(path, picture(kind).repeat(2, axis=0).repeat(2, axis=1))
                self.assertEqual(demo_check.classify(path, refs)[0], kind)


if __name__ == "__main__":
    unittest.main()
