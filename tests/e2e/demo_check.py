#!/usr/bin/python3
"""Judges a demo run from the files it wrote; exits 1 naming what is missing.

Usage: demo_check.py OUT
       demo_check.py --classify PNG...   (prints the picture each one shows)

OUT holds run.json ({"sides": [dir, ...], "pictures": {...}}), secrets.json
(texts no log or record may hold), and per side the driver's summary.json,
playout.wav, the PNGs of the remote streams and its logs. Every check of a
side reads that side's files and its peer's: what the peer says it sent is
what this side must have received.
"""
import json
import os
import struct
import sys
import wave
import zlib

import numpy

# Pictures as the drivers make them, in studio-range YUV.
CAMERA_BARS = [(180, 128, 128), (162, 44, 142), (131, 156, 44), (112, 72, 58),
               (84, 184, 198), (65, 100, 212), (35, 212, 114), (16, 128, 128)]
APP_YELLOW = (210, 16, 146)
APP_BLUE = (41, 240, 110)
FILE_RGB = (208, 96, 32)  # what demo_run.py gives ffmpeg
GRID_COLS, GRID_ROWS = 16, 9
# Median RGB distance over the grid's cells under which a picture counts.
PICTURE_TOLERANCE = 45.0
TONE_PRESENT = 0.05  # share of the window's power within 6 Hz of the tone
TONE_ABSENT = 0.01
FRAMES_SHARE = 2.0 / 3.0
# A run's checks, in groups a run.json may choose from per side ("checks").
CHECK_GROUPS = ("room", "frames", "pictures", "tones", "messages", "statistics")


def yuv_to_rgb(y, u, v):
    c, d, e = 1.164 * (y - 16), u - 128, v - 128
    rgb = (c + 1.596 * e, c - 0.391 * d - 0.813 * e, c + 2.018 * d)
    return tuple(min(255.0, max(0.0, x)) for x in rgb)


def reference_grids(file_rgb=FILE_RGB):
    """Mean RGB per grid cell of each picture the run shows."""
    camera = numpy.zeros((GRID_ROWS, GRID_COLS, 3))
    app = numpy.zeros((GRID_ROWS, GRID_COLS, 3))
    for row in range(GRID_ROWS):
        for col in range(GRID_COLS):
            y, u, v = CAMERA_BARS[col * len(CAMERA_BARS) // GRID_COLS]
            # The pattern's ramp adds up to 16 from top to bottom.
            ramp = 16.0 * (row + 0.5) / GRID_ROWS
            camera[row, col] = yuv_to_rgb(min(235, y + ramp), u, v)
            # The application's squares are two grid cells wide (80 of 640).
            yellow = (row // 2 + col // 2) % 2 == 0
            app[row, col] = yuv_to_rgb(*(APP_YELLOW if yellow else APP_BLUE))
    solid = numpy.tile(numpy.array(file_rgb, dtype=float), (GRID_ROWS, GRID_COLS, 1))
    return {"camera": camera, "file": solid, "app": app}


def read_png(path):
    """An 8-bit RGB or RGBA PNG as a height x width x 3 array."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, color, _, _, interlace = header
    if depth != 8 or color not in (2, 6) or interlace:
        raise ValueError("only 8-bit RGB/RGBA PNGs without interlace")
    bpp = 3 if color == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    out = numpy.zeros((height, stride), dtype=numpy.uint8)
    prev = numpy.zeros(stride, dtype=numpy.int32)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = numpy.frombuffer(raw, dtype=numpy.uint8, count=stride,
                                offset=y * (stride + 1) + 1).astype(numpy.int32)
        if kind == 0:
            cur = line
        elif kind == 2:
            cur = (line + prev) & 0xFF
        else:
            cur = line.copy()
            for x in range(stride):
                a = cur[x - bpp] if x >= bpp else 0
                b = prev[x]
                if kind == 1:
                    cur[x] = (cur[x] + a) & 0xFF
                elif kind == 3:
                    cur[x] = (cur[x] + (a + b) // 2) & 0xFF
                else:
                    c = prev[x - bpp] if x >= bpp else 0
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                    cur[x] = (cur[x] + pred) & 0xFF
        out[y] = cur
        prev = cur
    return out.reshape(height, width, bpp)[:, :, :3]


def grid(image):
    h, w, _ = image.shape
    cells = numpy.zeros((GRID_ROWS, GRID_COLS, 3))
    for row in range(GRID_ROWS):
        for col in range(GRID_COLS):
            y0, y1 = row * h // GRID_ROWS, (row + 1) * h // GRID_ROWS
            x0, x1 = col * w // GRID_COLS, (col + 1) * w // GRID_COLS
            cells[row, col] = image[y0:max(y1, y0 + 1), x0:max(x1, x0 + 1)].reshape(
                -1, 3).mean(axis=0)
    return cells


def classify(path, references):
    """(kind or None, {kind: distance})."""
    cells = grid(read_png(path))
    distances = {}
    for kind, ref in references.items():
        distances[kind] = float(numpy.median(numpy.linalg.norm(cells - ref, axis=2)))
    best = min(distances, key=distances.get)
    return (best if distances[best] <= PICTURE_TOLERANCE else None), distances


def read_wav(path):
    with wave.open(path, "rb") as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = numpy.frombuffer(w.readframes(w.getnframes()), dtype=numpy.int16)
    if channels > 1:
        samples = samples.reshape(-1, channels)[:, 0]
    return rate, samples.astype(numpy.float64)


def tone_share(samples, rate, hz):
    """Share of the power within 6 Hz of `hz`; 0 for silence."""
    if len(samples) < rate // 10:
        return 0.0
    window = samples * numpy.hanning(len(samples))
    power = numpy.abs(numpy.fft.rfft(window)) ** 2
    total = power.sum()
    if total <= 0 or numpy.sqrt(numpy.mean(samples ** 2)) < 30:
        return 0.0
    freqs = numpy.fft.rfftfreq(len(samples), 1.0 / rate)
    return float(power[(freqs > hz - 6) & (freqs < hz + 6)].sum() / total)


class Report:
    def __init__(self):
        self.failures, self.passes = [], []

    def check(self, ok, side, what):
        (self.passes if ok else self.failures).append("%s: %s" % (side, what))
        return ok


def callbacks(summary, name):
    return [c for c in summary.get("callbacks", []) if c.get("name") == name]


def has(summary, name, **args):
    return any(all(c.get("args", {}).get(k) == v for k, v in args.items())
               for c in callbacks(summary, name))


def check_room(r, side, s, p):
    peer = p["user"]
    enters = callbacks(s, "OnEnterRoom")
    r.check(any(c["args"].get("result", -1) >= 0 for c in enters), side,
            "OnEnterRoom of 0 or more (got %s)" % [c["args"].get("result") for c in enters])
    r.check(has(s, "OnRemoteUserEnterRoom", user=peer), side, "%s entering seen" % peer)
    # The side that leaves first cannot see the other go.
    if p.get("first_to_leave"):
        r.check(has(s, "OnRemoteUserLeaveRoom", user=peer), side, "%s leaving seen" % peer)
    r.check(has(s, "OnUserVideoAvailable", user=peer, available=True), side,
            "video of %s available" % peer)
    r.check(has(s, "OnUserSubStreamAvailable", user=peer, available=True), side,
            "shared screen of %s available" % peer)
    r.check(has(s, "OnUserAudioAvailable", user=peer, available=True), side,
            "audio of %s available" % peer)
    r.check(has(s, "OnFirstAudioFrame", user=peer), side, "first audio frame of %s" % peer)
    firsts = [c for c in callbacks(s, "OnFirstVideoFrameDecoded") if c["args"].get("user") == peer]
    r.check(any(c["args"].get("stream_type") == 0 for c in firsts), side,
            "first video frame of %s's camera stream" % peer)
    # The room-level client tells first frames without their stream: the
    # screen's is the one told after the screen became available.
    screen = [c["t_ms"] for c in callbacks(s, "OnUserSubStreamAvailable")
              if c["args"].get("user") == peer and c["args"].get("available")]
    r.check(bool(screen) and any(c["t_ms"] >= screen[0] or c["args"].get("stream_type") in (1, 2)
                                 for c in firsts), side,
            "first video frame of %s's shared screen" % peer)
    exits = callbacks(s, "OnExitRoom")
    r.check(len(exits) == 1 and exits[0]["args"].get("reason") == 0, side,
            "OnExitRoom(0) once (got %s)" % [c["args"].get("reason") for c in exits])


def check_frames(r, side, s, p):
    peer = p["user"]
    got = s.get("frames_received", {}).get(peer, {})
    for stream in ("big", "sub"):
        sent = sum(p.get("frames_sent", {}).get(stream, []))
        received = sum(got.get(stream, []))
        r.check(sent > 0 and received >= FRAMES_SHARE * sent, side,
                "%s's %s stream: %d of the %d frames sent arrived (at least 2/3 wanted)"
                % (peer, stream, received, sent))


def check_pictures(r, side, s, p, out_dir, references):
    peer = p["user"]
    wanted = []
    for phase in s.get("phases", []):
        wanted.append((phase["index"], "big", phase["big"]))
        if phase.get("sub"):
            wanted.append((phase["index"], "sub", phase["sub"]))
    for index, stream, kind in wanted:
        item = next((x for x in s.get("pictures", []) if x.get("phase") == index and
                     x.get("stream") == stream and x.get("user") == peer), None)
        what = "phase %d %s stream of %s shows the %s picture" % (index, stream, peer, kind)
        if not item or not item.get("file"):
            r.check(False, side, what + " (no frame)")
            continue
        try:
            found, distances = classify(os.path.join(out_dir, item["file"]), references)
        except (OSError, ValueError) as e:
            r.check(False, side, what + " (%s)" % e)
            continue
        r.check(found == kind, side, what + " (looks like %s; distances %s)" % (
            found or "nothing known",
            ", ".join("%s %.0f" % kv for kv in sorted(distances.items()))))


def check_tones(r, side, s, p, out_dir):
    path = os.path.join(out_dir, s.get("wav", {}).get("file", "playout.wav"))
    try:
        rate, samples = read_wav(path)
    except (OSError, EOFError, wave.Error) as e:
        r.check(False, side, "playout WAV readable (%s)" % e)
        return
    tones = p.get("tones", {})
    # The WAV starts at this side's start; the tones follow the peer's phases.
    offset = p["start_epoch_ms"] - s["start_epoch_ms"]
    for phase in p.get("phases", []):
        start, end = phase["start_ms"] + offset, phase["end_ms"] + offset
        span = end - start
        # Past the set-up and the switch, short of the next switch.
        lead = 0.5 if phase["index"] == 1 else 0.3
        a = int((start + lead * span) * rate / 1000)
        b = int((end - 0.1 * span) * rate / 1000)
        window = samples[max(0, a):max(0, b)]
        for name in ("mic_hz", "file_hz", "music_hz"):
            hz = tones.get(name)
            if not hz:
                continue
            share = tone_share(window, rate, hz)
            wanted = name == "mic_hz" or phase["index"] == 2
            label = {"mic_hz": "microphone", "file_hz": "media file", "music_hz": "music"}[name]
            if wanted:
                r.check(share >= TONE_PRESENT, side,
                        "%s's %s tone (%d Hz) heard in phase %d (share %.3f)"
                        % (p["user"], label, hz, phase["index"], share))
            else:
                r.check(share <= TONE_ABSENT, side,
                        "%s's %s tone (%d Hz) not heard in phase %d (share %.3f)"
                        % (p["user"], label, hz, phase["index"], share))


def check_messages(r, side, s, p):
    peer = p["user"]
    sent = [m["text"] for m in p.get("messages_sent", []) if m.get("ok")]
    # Messages the service made up itself (not the peer's numbered ones) are left out.
    made_up = set(s.get("injected_hex", []))
    got = [m["text"] for m in s.get("messages_received", []) if m.get("user") == peer
           and m.get("hex") not in made_up]
    # A message accepted and then lost counts when its sender heard of the failure.
    excused = excused_losses(p, [t for t in sent if t not in got])
    sent = [t for t in sent if t not in excused]
    if not r.check(bool(sent), side, "%s sent numbered messages (%d accepted of %d)"
                   % (peer, len(sent), len(p.get("messages_sent", [])))):
        return
    problem = None
    if got != sent:
        missing = [t for t in sent if t not in got]
        extra = [t for t in got if t not in sent]
        dups = sorted({t for t in got if got.count(t) > 1})
        if missing:
            problem = "missing %s" % missing[:5]
        elif dups:
            problem = "more than once %s" % dups[:5]
        elif extra:
            problem = "never sent %s" % extra[:5]
        else:
            problem = "out of order"
    r.check(problem is None, side, "every numbered message of %s once and in order (%d sent%s%s)"
            % (peer, len(sent), ", %d more failed, its sender told" % len(excused)
               if excused else "", ", " + problem if problem else ""))


def check_statistics(r, side, s):
    interval = s.get("stats_interval_ms", 2000)
    enters = [c for c in callbacks(s, "OnEnterRoom") if c["args"].get("result", -1) >= 0]
    if not enters:
        r.check(False, side, "statistics every %d ms (never in the room)" % interval)
        return
    begin = enters[0]["t_ms"]
    end = s.get("exit_call_ms", -1)
    if end < 0:
        end = s["seconds"] * 1000
    times = [x["t_ms"] for x in s.get("statistics", []) if begin <= x["t_ms"] <= end]
    edges = [begin] + times + [end]
    gap = max(b - a for a, b in zip(edges, edges[1:]))
    # One interval to start, then one per interval with a half's slack.
    r.check(gap <= 2 * interval + 500, side,
            "statistics every %d ms (%d in %d ms, longest gap %d ms)"
            % (interval, len(times), end - begin, gap))


def text_files(out_dir):
    for root, _, files in os.walk(out_dir):
        for name in files:
            if name == "secrets.json" or not name.endswith((".log", ".json", ".txt")):
                continue
            yield os.path.join(root, name)


def check_secrets(r, out_dir, secrets):
    secrets = [x for x in secrets if x and len(x) >= 6]
    leaks = []
    for path in text_files(out_dir):
        with open(path, "r", errors="replace") as f:
            text = f.read()
        for number, secret in enumerate(secrets, 1):
            # Which secret, by its place in secrets.json: never any of its characters.
            if secret in text:
                leaks.append("%s holds secret %d of secrets.json"
                             % (os.path.relpath(path, out_dir), number))
    r.check(not leaks, "all", "no token, sig or node authentication in any log or record%s"
            % (" (" + "; ".join(leaks[:5]) + ")" if leaks else ""))


def write_report(report, out_dir):
    """check.txt: every check, passed ("ok") or not ("MISSING"); returns its path."""
    path = os.path.join(out_dir, "check.txt")
    with open(path, "w") as f:
        for line in report.passes:
            f.write("ok      " + line + "\n")
        for line in report.failures:
            f.write("MISSING " + line + "\n")
    return path


def check_run(out_dir):
    r = Report()
    with open(os.path.join(out_dir, "run.json")) as f:
        run = json.load(f)
    secrets = []
    secrets_path = os.path.join(out_dir, "secrets.json")
    if os.path.exists(secrets_path):
        with open(secrets_path) as f:
            secrets = json.load(f)
    references = reference_grids(tuple(run.get("file_rgb", FILE_RGB)))
    summaries = {}
    for side in run["sides"]:
        path = os.path.join(out_dir, side, "summary.json")
        try:
            with open(path) as f:
                summaries[side] = json.load(f)
        except (OSError, ValueError) as e:
            r.check(False, side, "summary.json readable (%s)" % e)
    for side, code in run.get("exits", {}).items():
        r.check(code == 0, side, "the driver ended by itself with 0 (got %s; see %s/stderr.log)"
                % (code, side))
    for side, s in summaries.items():
        others = [x for x in summaries.values() if x["user"] == s["peer"]]
        if not r.check(bool(others), side, "a summary of the peer %s" % s["peer"]):
            continue
        p = others[0]
        side_dir = os.path.join(out_dir, side)
        groups = run.get("checks", {}).get(side, CHECK_GROUPS)
        s["injected_hex"] = run.get("injected", {}).get(side, [])
        if "room" in groups:
            check_room(r, side, s, p)
        if "frames" in groups:
            check_frames(r, side, s, p)
        if "pictures" in groups:
            check_pictures(r, side, s, p, side_dir, references)
        if "tones" in groups:
            check_tones(r, side, s, p, side_dir)
        if "messages" in groups:
            check_messages(r, side, s, p)
        if "statistics" in groups:
            check_statistics(r, side, s)
    check_secrets(r, out_dir, secrets)
    if run.get("network"):
        # A network-namespace row: its own expectations (netns_check.py).
        import netns_check
        netns_check.check(r, out_dir, run, summaries)
    if run.get("expect"):
        check_expectations(r, run, summaries, out_dir)
    return r


# ---- what a case of the e2e suite expects besides (run.json "expect") --------

# Engine codes of a failed room request other than a stream's, a join or a sync:
# in a run the drivers' messages are the only such requests.
MESSAGE_ERROR_CODES = (-3304, -3305, -9999)
TIMED_CHECKS = ("[case]",)
SEND_STAMP_SLACK_MS = 100
RECOVERY_CALLBACKS = ("OnConnectionLost", "OnTryToReconnect", "OnConnectionRecovery")


def message_failures(summary):
    """The OnErrors that tell the sender a message did not go."""
    return [c for c in callbacks(summary, "OnError")
            if c["args"].get("code") in MESSAGE_ERROR_CODES]


def sent_at(summary, text):
    return next((m.get("t_ms", -1) for m in summary.get("messages_sent", [])
                 if m["text"] == text), -1)


def excused_losses(sender, lost):
    """The lost messages each matched, in order, to a failure told to their sender.

    A failure may be stamped a little before its send is (the send is stamped when
    the call returns), never before the message went out.
    """
    failures = sorted(f["t_ms"] for f in message_failures(sender))
    if not failures:
        return []
    excused = []
    for text in lost:
        at = sent_at(sender, text) - SEND_STAMP_SLACK_MS
        match = next((i for i, t in enumerate(failures) if t >= at), None)
        if match is None:
            return []
        failures = failures[match + 1:]
        excused.append(text)
    return excused


def fault_time(run, kinds):
    return next((f["t_ms"] for f in run.get("faults", []) if f["kind"] in kinds), None)


def received_from(summary, user, after_ms):
    return [m for m in summary.get("messages_received", [])
            if m.get("user") == user and m["t_ms"] >= after_ms]


def check_recovery(r, side, s, p, exp, run):
    found = {name: callbacks(s, name) for name in RECOVERY_CALLBACKS}
    if exp["lost"] == 0:
        r.check(not any(found.values()), side, "[case] no loss callbacks (got %s)" % ", ".join(
            "%s at %s" % (n, [c["t_ms"] for c in cs]) for n, cs in found.items() if cs))
        return
    drop = fault_time(run, ("ws_drop", "room_drop"))
    lost, tries, recs = (found[n] for n in RECOVERY_CALLBACKS)
    if not r.check(drop is not None and len(lost) == 1 and
                   lost[0]["t_ms"] - drop <= exp["detect_ms"], side,
                   "[case] OnConnectionLost once, %s ms after the drop (bound %d ms; got %d)" % (
                       lost[0]["t_ms"] - drop if lost and drop is not None else "-",
                       exp["detect_ms"], len(lost))):
        return
    try_ms = tries[0]["t_ms"] - lost[0]["t_ms"] if tries else None
    r.check(try_ms is not None and 0 <= try_ms <= exp["try_at_once_ms"], side,
            "[case] OnTryToReconnect at once: %s ms after OnConnectionLost (bound %d ms)"
            % (try_ms, exp["try_at_once_ms"]))
    rec_ms = recs[0]["t_ms"] - tries[0]["t_ms"] if tries and recs else None
    r.check(len(tries) == 1 and len(recs) == 1 and rec_ms is not None and
            0 <= rec_ms <= exp["first_round_ms"], side,
            "[case] OnConnectionRecovery on the first round: %s ms after OnTryToReconnect "
            "(bound %d ms, the next round would come at %d ms; %d rounds, %d recoveries)"
            % (rec_ms, exp["first_round_ms"], exp["round_ms"], len(tries), len(recs)))
    early = [c for c in callbacks(s, "OnExitRoom")
             if s.get("exit_call_ms", -1) < 0 or c["t_ms"] < s["exit_call_ms"]]
    r.check(not early, side, "[case] no OnExitRoom before the driver's ExitRoom (got %s)"
            % [c["t_ms"] for c in early])
    if recs and "messages_resume_ms" in exp:
        after = received_from(s, p["user"], recs[0]["t_ms"])
        gap = after[0]["t_ms"] - recs[0]["t_ms"] if after else None
        r.check(gap is not None and gap <= exp["messages_resume_ms"], side,
                "[case] messages of %s go on: the first %s ms after the recovery (bound %d ms)"
                % (p["user"], gap, exp["messages_resume_ms"]))


def report_records_of(out_dir, run, user):
    """The records the report channels of `user` brought, in arrival order."""
    try:
        with open(os.path.join(out_dir, "service", "records.json")) as f:
            records = json.load(f)
    except (OSError, ValueError):
        return []
    sessions = {sid for sid, u in run.get("dc_users", {}).items() if u == user}
    return [m for m in records.get("data_channel", []) if m.get("session") in sessions]


def check_reports(r, side, s, exp, run, out_dir):
    """Records made while the report channel was down arrive once it is back."""
    drop = fault_time(run, ("close_report_channels",))
    items = report_records_of(out_dir, run, s["user"])
    drop_epoch = s["start_epoch_ms"] + (drop or 0)
    texts = [(m.get("json") or {}) for m in items]
    reopen = [t for t in texts if t.get("ts", 0) >= drop_epoch and
              "OnConnectCompleted" in str(t.get("log", ""))]
    reopen_ms = reopen[0]["ts"] - drop_epoch if reopen else None
    if not r.check(drop is not None and reopen_ms is not None and reopen_ms <= exp["reopen_ms"],
                   side, "[case] the report channel back %s ms after it closed (bound %d ms)"
                   % (reopen_ms, exp["reopen_ms"])):
        return
    during = [t for t in texts if drop_epoch <= t.get("ts", 0) <= reopen[0]["ts"]]
    # Actions are numbered; log lines may repeat word for word within a millisecond.
    seqs = [t["seq"] for t in during if t.get("action") and "seq" in t]
    twice = len(seqs) - len(set(seqs))
    wanted = ("connection lost", "try to reconnect", "reconnect complete")
    seen = {w: sum(1 for t in during if w in str(t.get("log", ""))) for w in wanted}
    r.check(during and twice == 0 and all(n == 1 for n in seen.values()), side,
            "[case] %d report records made while the channel was down arrived after it, "
            "each once (%s; %d twice)" % (len(during), ", ".join(
                "%r %d" % kv for kv in seen.items()), twice))


def check_refused_sync(r, side, s, p, exp, run):
    drop = fault_time(run, ("room_drop", "ws_drop"))
    errors = [c for c in callbacks(s, "OnError") if c["args"].get("code") == -3302]
    error_ms = errors[0]["t_ms"] - drop if errors and drop is not None else None
    if not r.check(len(errors) == 1 and error_ms is not None and error_ms <= exp["error_ms"],
                   side, "[case] one OnError(-3302), %s ms after the drop (bound %d ms; got %d)"
                   % (error_ms, exp["error_ms"], len(errors))):
        return
    t_err = errors[0]["t_ms"]
    calls = [c for c in s.get("calls", []) if c["t_ms"] >= t_err]
    # The Java natives of these two return no outcome (null): the callbacks tell.
    fine = (0, None) if s.get("driver") == "java" else (0,)
    vt = [c for c in calls if c["op"] == "RequestVT" and c["result"] in fine]
    enter = [c for c in calls if c["op"] == "EnterRoom" and c["result"] in fine]
    entered = [c for c in callbacks(s, "OnEnterRoom")
               if c["t_ms"] >= t_err and c["args"].get("result", -1) >= 0]
    back_ms = entered[0]["t_ms"] - t_err if entered else None
    r.check(bool(vt) and bool(enter) and back_ms is not None and back_ms <= exp["reenter_ms"],
            side, "[case] a new RequestVT and EnterRoom work: OnEnterRoom %s ms after the "
            "error (bound %d ms)" % (back_ms, exp["reenter_ms"]))
    early = [c for c in callbacks(s, "OnExitRoom") if c["t_ms"] < s.get("exit_call_ms", 0)]
    r.check(not early, side, "[case] no OnExitRoom for the lost room (got %s)"
            % [c["t_ms"] for c in early])
    if entered:
        after = received_from(s, p["user"], entered[0]["t_ms"])
        r.check(bool(after), side, "[case] messages of %s arrive again after entering: %d, "
                "the first %s ms after OnEnterRoom" % (p["user"], len(after), after[0]["t_ms"] -
                                                        entered[0]["t_ms"] if after else "-"))


def check_moved(r, side, s, p, exp, run):
    move = next((f for f in run.get("faults", []) if f["kind"] == "move"), None)
    if not r.check(move is not None and "result" in move, side, "[case] the room moved %s" % (
            move or {}).get("result", (move or {}).get("error"))):
        return
    old, new = move["result"]["from"], move["result"]["to"]
    nodes = run.get("node_requests", {})

    def numbers(node):
        return [int(m["msg"].split("#")[-1]) for m in nodes.get(node, [])
                if m["user"] == s["user"] and m["method"] == "sendMessage" and
                isinstance(m.get("msg"), str) and "#" in m["msg"]]
    before, after = numbers(old), numbers(new)
    synced = [m for m in nodes.get(new, []) if m["user"] == s["user"] and
              m["method"] == "syncRoom"]
    r.check(bool(synced) and bool(after) and (not before or max(before) < min(after)), side,
            "[case] after the move the room went on through %s: syncRoom %d, messages %s..%s "
            "there, %s..%s on %s before" % (
                new, len(synced), min(after) if after else "-", max(after) if after else "-",
                min(before) if before else "-", max(before) if before else "-", old))
    # On the other side, this side's messages never stopped for long.
    got = [m["t_ms"] for m in p.get("messages_received", []) if m.get("user") == s["user"]]
    window = [t for t in got if move["t_ms"] - 1000 <= t <= move["t_ms"] + 4000]
    gap = max((b - a for a, b in zip(window, window[1:])), default=None)
    r.check(gap is not None and gap <= exp["gap_ms"], side,
            "[case] %s got this side's messages across the move, the longest gap %s ms "
            "(bound %d ms)" % (p["user"], gap, exp["gap_ms"]))


def check_uninit(r, side, s, exp, run):
    calls = [c for c in s.get("calls", []) if c["op"] == "UnInitialize" and
             c.get("args", {}).get("after")]
    if not r.check(bool(calls), side, "[case] UnInitialize called in the reconnect"):
        return
    call = dict(calls[0])
    # The call is stamped when it returned; it began its "ms" earlier.
    call["t_ms"] -= call["args"]["ms"]
    tries = callbacks(s, "OnTryToReconnect")
    rec = callbacks(s, "OnConnectionRecovery")
    r.check(bool(tries) and tries[0]["t_ms"] <= call["t_ms"] and
            not any(c["t_ms"] <= call["t_ms"] for c in rec), side,
            "[case] the reconnect round was under way (OnTryToReconnect at %s ms, no recovery)"
            % (tries[0]["t_ms"] if tries else "-"))
    r.check(call["args"]["ms"] <= exp["return_ms"], side,
            "[case] UnInitialize returned after %d ms (bound %d ms)"
            % (call["args"]["ms"], exp["return_ms"]))
    exits = callbacks(s, "OnExitRoom")
    r.check(len(exits) == 1 and exits[0]["args"].get("reason") == 0, side,
            "[case] OnExitRoom(0) once (got %s, %s ms after UnInitialize began)"
            % ([c["args"].get("reason") for c in exits],
               exits[0]["t_ms"] - call["t_ms"] if exits else "-"))
    ended = run.get("ended_ms", {}).get(side)
    since = ended - call["t_ms"] if ended is not None else None
    r.check(run.get("exits", {}).get(side) == 0 and since is not None and
            since <= exp["exit_ms"], side,
            "[case] the process ended by itself %s ms after UnInitialize (bound %d ms)"
            % (since, exp["exit_ms"]))


def check_received_bytes(r, side, s, exp, run):
    push = fault_time(run, ("push_bytes",))
    # A Java side gets a String: what is not UTF-8 there is U+FFFD.
    want = exp.get("java_hex", exp["hex"]) if s.get("driver") == "java" else exp["hex"]
    got = [m for m in s.get("messages_received", []) if m.get("user") == exp["from"] and
           m.get("cmd") == exp["cmd"] and m.get("hex") == want]
    r.check(len(got) == 1, side, "[case] the custom command of invalid UTF-8 from %s arrived "
            "once, %s ms after the push (%d bytes)" % (
                exp["from"], got[0]["t_ms"] - push if got and push is not None else "-",
                len(want) // 2))
    later = received_from(s, exp["from"], got[0]["t_ms"] + 1) if got else []
    r.check(bool(later), side, "[case] messages of %s go on after it (%d)"
            % (exp["from"], len(later)))


def check_expectations(r, run, summaries, out_dir):
    for side, exp in sorted(run["expect"].items()):
        s = summaries.get(side)
        if not r.check(s is not None, side, "[case] a summary to judge"):
            continue
        p = next((x for x in summaries.values() if x["user"] == s["peer"]), {})
        if "recovery" in exp:
            check_recovery(r, side, s, p, exp["recovery"], run)
        if "failed_messages_at_least" in exp:
            n = len(message_failures(s))
            r.check(n >= exp["failed_messages_at_least"], side,
                    "[case] the sender was told of %d failed messages (at least %d wanted)"
                    % (n, exp["failed_messages_at_least"]))
        if "reports_during_drop" in exp:
            check_reports(r, side, s, exp["reports_during_drop"], run, out_dir)
        if "refused_sync" in exp:
            check_refused_sync(r, side, s, p, exp["refused_sync"], run)
        if "moved" in exp:
            check_moved(r, side, s, p, exp["moved"], run)
        if "uninit" in exp:
            check_uninit(r, side, s, exp["uninit"], run)
        if "received_bytes" in exp:
            check_received_bytes(r, side, s, exp["received_bytes"], run)


def main(argv):
    if len(argv) > 2 and argv[1] == "--classify":
        references = reference_grids()
        for path in argv[2:]:
            print("%s %s" % (path, classify(path, references)[0] or "unknown"))
        return 0
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    r = check_run(argv[1])
    for line in r.passes:
        print("ok      " + line)
    for line in r.failures:
        print("MISSING " + line)
    print("%d checks passed, %d failed" % (len(r.passes), len(r.failures)))
    return 1 if r.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
