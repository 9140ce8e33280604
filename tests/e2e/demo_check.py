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
    got = [m["text"] for m in s.get("messages_received", []) if m.get("user") == peer]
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
    r.check(problem is None, side, "every numbered message of %s once and in order (%d sent%s)"
            % (peer, len(sent), ", " + problem if problem else ""))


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
        check_room(r, side, s, p)
        check_frames(r, side, s, p)
        check_pictures(r, side, s, p, side_dir, references)
        check_tones(r, side, s, p, side_dir)
        check_messages(r, side, s, p)
        check_statistics(r, side, s)
    check_secrets(r, out_dir, secrets)
    if run.get("network"):
        # A network-namespace row: its own expectations (netns_check.py).
        import netns_check
        netns_check.check(r, out_dir, run, summaries)
    return r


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
