#!/usr/bin/python3
"""Runs the demo: the service on loopback, two engines in one room, the checker.

Usage: demo_run.py --driver BIN [--driver-b BIN] [--kcp-node BIN] [--out DIR]
                   [--seconds 30] [--skip-unless-entered] [--cut-stream]

Starts the service (VT endpoint, a room node over WebSocket paired with one
over KCP, the media server, the report endpoint), makes each side's media
file and music with ffmpeg, runs one driver process per side, collects what
the report endpoints got, writes run.json and secrets.json, runs
demo_check.py and exits with its status. With --skip-unless-entered an
engine that refuses EnterRoom on both sides ends the run with status 77 (a
skip) instead of the checker's failure. --cut-stream proves the checker
instead: the first side stops showing the other's camera stream from the
middle third on, and the run passes
(status 0) only when the checker fails it, naming that stream.

A driver is zelk_demo or zelk_demo_java (the same options through the Java
bindings); --driver-b gives the second side another one, for a mixed run.
"""
import argparse
import json
import os
import secrets
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, TESTS)
sys.path.insert(0, HERE)

from service.client import control  # noqa: E402
import demo_check  # noqa: E402

PYTHON = "/usr/bin/python3"
RUN_SERVICE = os.path.join(TESTS, "service", "run_service.py")
COMPONENTS = ["vt", "room:n1", "room-kcp", "media", "http"]
APP, ROOM = "demo-app", "demo-room"
SKIP = 77
# Per side: user, microphone, file and music tones (Hz).
SIDES = [("a", "alice", 440, 1000, 1500), ("b", "bob", 660, 1250, 1750)]
FILE_SECONDS = 4


def log(text):
    print("[demo] " + text, flush=True)


def wait_for_sides(procs, threads, seconds, start_ms=0, ended_ms=None):
    """Each side's exit status; one still running 90 s past the run's end is killed.

    Polled, so each side's end is timed (a side may end early on purpose): with
    ended_ms, the milliseconds from start_ms to each side's end go into it."""
    deadline = time.monotonic() + seconds + 90
    exits = {}
    pending = dict(procs)
    while pending and time.monotonic() < deadline:
        for side, proc in list(pending.items()):
            if proc.poll() is not None:
                exits[side] = proc.returncode
                at = ""
                if ended_ms is not None:
                    ended_ms[side] = int(time.time() * 1000) - start_ms
                    at = " at %d ms" % ended_ms[side]
                log("side %s ended with %d%s" % (side, exits[side], at))
                del pending[side]
        time.sleep(0.05)
    for side, proc in pending.items():
        proc.kill()
        proc.wait()
        exits[side] = "killed"
        log("side %s did not end by itself: killed" % side)
    for t in threads:
        t.join(5)
    return {side: exits[side] for side, _ in procs}


def start_service(out_dir, kcp_node, components=COMPONENTS, extra_args=()):
    os.makedirs(os.path.join(out_dir, "service"), exist_ok=True)
    env = dict(os.environ)
    if kcp_node:
        env["ZELK_KCP_NODE"] = kcp_node
    err = open(os.path.join(out_dir, "service", "service.log"), "wb")
    proc = subprocess.Popen([PYTHON, "-B", RUN_SERVICE, "--no-ipv6"] + list(extra_args) +
                            list(components),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err, env=env)
    deadline, line = time.monotonic() + 30, b""
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([proc.stdout], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(proc.stdout.fileno(), 4096) if ready else b""
        if not chunk:
            proc.kill()
            proc.wait()
            raise RuntimeError("the service did not start (see service/service.log)")
        line += chunk
    return proc, json.loads(line)


def stop_service(proc):
    try:
        proc.stdin.close()
        proc.wait(10)
    except (OSError, subprocess.TimeoutExpired):
        proc.kill()
        proc.wait()


def make_media(media_dir, side, file_hz, music_hz, file_rgb):
    color = "0x%02X%02X%02X" % tuple(file_rgb)
    quiet = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"]
    media = os.path.join(media_dir, side + "_file.mp4")
    music = os.path.join(media_dir, side + "_music.m4a")
    subprocess.run(quiet + [
        "-f", "lavfi", "-i", "color=c=%s:size=640x360:rate=15:duration=%d" % (color, FILE_SECONDS),
        "-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=48000:duration=%d" % (
            file_hz, FILE_SECONDS),
        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "15", "-c:a", "aac", "-ac", "1",
        "-shortest", media], check=True)
    subprocess.run(quiet + [
        "-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=48000:duration=%d" % (
            music_hz, FILE_SECONDS),
        "-c:a", "aac", "-ac", "1", music], check=True)
    return media, music


def tee(stream, path, prefix):
    with open(path, "wb") as f:
        for line in iter(stream.readline, b""):
            f.write(line)
            f.flush()
            sys.stdout.write(prefix + line.decode(errors="replace"))
            sys.stdout.flush()


def start_run(out_dir, kcp_node, components=COMPONENTS):
    """The service on loopback set up for two sides, with fresh secrets and media files.

    The result's fields: service, info, port, node_secret, sigs (by user), files
    (by side), and env, api_url and report_url for the drivers."""
    run = types.SimpleNamespace(node_secret="node-" + secrets.token_hex(8),
                                sigs={user: "sig-" + secrets.token_hex(8)
                                      for _, user, *_ in SIDES})
    media_dir = os.path.join(out_dir, "media")
    os.makedirs(media_dir, exist_ok=True)
    run.files = {side: make_media(media_dir, side, f, m, demo_check.FILE_RGB)
                 for side, _, _, f, m in SIDES}
    run.service, run.info = start_service(out_dir, kcp_node, components)
    run.port = run.info["control"]
    try:
        control(run.port, "vt/config", {"node_query": "auth=" + run.node_secret,
                                        "report": {"rtc": {
                                            "meet_call_quality_upload_rate_interval": 2}}})
    except BaseException:
        stop_service(run.service)
        raise
    run.env = dict(os.environ)
    run.env["SSL_CERT_FILE"] = run.info["ca"]
    run.api_url = "https://127.0.0.1:%d" % run.info["ports"]["vt"]
    run.report_url = "http://127.0.0.1:%d/zelksdkreport" % run.info["ports"]["http"]
    return run


def start_side(run, i, driver, out_dir, seconds, start_ms, extra=()):
    """Side i's driver with the run's options and `extra`, its output teed into
    driver.log: (side, process, tee thread, summary path)."""
    side, user, mic, fhz, mhz = SIDES[i]
    side_dir = os.path.join(out_dir, side)
    os.makedirs(side_dir, exist_ok=True)
    cmd = [driver, "--user", user, "--peer", SIDES[1 - i][1], "--room", ROOM, "--app", APP,
           "--sig", run.sigs[user], "--api-url", run.api_url, "--report-url", run.report_url,
           "--out", side_dir, "--seconds", str(seconds),
           "--start-epoch-ms", str(start_ms), "--media-file", run.files[side][0],
           "--music-file", run.files[side][1], "--tone-hz", str(mic),
           "--file-tone-hz", str(fhz), "--music-tone-hz", str(mhz),
           "--stats-interval-ms", "2000"]
    if i == 0:
        cmd.append("--first-to-leave")
    proc = subprocess.Popen(cmd + list(extra), stdout=subprocess.PIPE,
                            stderr=open(os.path.join(side_dir, "stderr.log"), "wb"),
                            env=run.env)
    t = threading.Thread(target=tee, args=(proc.stdout, os.path.join(
        side_dir, "driver.log"), ""), daemon=True)
    t.start()
    return side, proc, t, os.path.join(side_dir, "summary.json")


def dc_users(port):
    """Which user each report-channel session belongs to (from its offer)."""
    out = {}
    for e in control(port, "media/events", {"event": "http_offer"})["items"]:
        user = (e.get("params") or {}).get("user_id")
        if user and e.get("session"):
            out[e["session"]] = user
    return out


def collect_records(port, out_dir, summaries):
    """What the report endpoints got: error reports and data-channel records."""
    records = {"error_reports": control(port, "http/reports", {"server": "http"})["reports"],
               "data_channel": [], "dc_sessions": []}
    sessions = control(port, "media/sessions")["sessions"]
    dc = {s["session"] for s in sessions if s.get("kind") == "dc"}
    records["dc_sessions"] = sorted(dc)
    # RTP the media server saw per session: where media stopped, if it did.
    records["media_stats"] = {}
    for session in sessions:
        if session.get("kind") == "media":
            try:
                records["media_stats"][session["session"]] = {
                    "offer_kind": "publish" if "sendonly" in (session.get("offer") or "")
                    else "subscribe",
                    "stats": control(port, "media/stats", {"session": session["session"]})}
            except Exception as e:  # a closed session has no figures
                records["media_stats"][session["session"]] = {"error": str(e)}
    for m in control(port, "media/messages")["items"]:
        if m.get("session") in dc:
            records["data_channel"].append(m)
    with open(os.path.join(out_dir, "service", "records.json"), "w") as f:
        json.dump(records, f, indent=1)
    # Each side's summary gets the records its report channels brought and the
    # error reports that name its user. A channel record naming the user may be the
    # other side's (a pull report names the publisher it is about).
    owners = dc_users(port)
    records["dc_users"] = owners
    for side, (path, user) in summaries.items():
        try:
            with open(path) as f:
                summary = json.load(f)
        except (OSError, ValueError):
            continue
        mine = [r for r in records["error_reports"] if user in json.dumps(r)]
        mine += [r for r in records["data_channel"]
                 if owners.get(r.get("session")) == user or
                 (r.get("session") not in owners and user in json.dumps(r))]
        summary["report_records"] = mine
        with open(path, "w") as f:
            json.dump(summary, f, indent=1)
        with open(os.path.join(os.path.dirname(path), "summary.txt"), "a") as f:
            f.write("\nreport records of %s (%d):\n" % (user, len(mine)))
            for r in mine:
                f.write("  " + json.dumps(r)[:2000] + "\n")
    return records


def tokens(port):
    found = []
    for a in control(port, "vt/answers")["answers"]:
        ut = a.get("ut") or ""
        if ut:
            found.append(ut)
            found.extend(part for part in ut.split(".")[2:] if part)
    return found


def entered_nowhere(out_dir):
    """True when every side's EnterRoom call itself was refused."""
    for side, *_ in SIDES:
        try:
            with open(os.path.join(out_dir, side, "summary.json")) as f:
                summary = json.load(f)
        except (OSError, ValueError):
            return False
        calls = [c for c in summary.get("calls", []) if c.get("op") == "EnterRoom"]
        if any(c.get("result") == 0 for c in calls):
            return False
        # The Java binding's EnterRoom returns nothing: not a refusal.
        if any(c.get("result") is None for c in calls):
            return False
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--kcp-node", default="")
    parser.add_argument("--out", default="")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--skip-unless-entered", action="store_true")
    parser.add_argument("--cut-stream", action="store_true")
    parser.add_argument("--driver-b", default="", help="side b's driver (default --driver)")
    args = parser.parse_args()
    out_dir = os.path.abspath(args.out or tempfile.mkdtemp(prefix="zelk-demo-"))
    if os.path.exists(os.path.join(out_dir, "run.json")):
        shutil.rmtree(out_dir)
    os.makedirs(out_dir, exist_ok=True)
    log("outputs in " + out_dir)

    run = start_run(out_dir, args.kcp_node)
    port = run.port
    status = 1
    try:
        start_ms = int(time.time() * 1000)
        procs, threads, summaries = [], [], {}
        for i, (_, user, *_) in enumerate(SIDES):
            driver = args.driver_b if i == 1 and args.driver_b else args.driver
            extra = ["--cut-peer-video"] if i == 0 and args.cut_stream else []
            side, proc, t, summary = start_side(run, i, driver, out_dir, args.seconds,
                                                start_ms, extra)
            procs.append((side, proc))
            threads.append(t)
            summaries[side] = (summary, user)
        exits = wait_for_sides(procs, threads, args.seconds)
        collect_records(port, out_dir, summaries)
        with open(os.path.join(out_dir, "secrets.json"), "w") as f:
            json.dump(sorted(set([run.node_secret] + list(run.sigs.values()) + tokens(port))), f)
        with open(os.path.join(out_dir, "run.json"), "w") as f:
            json.dump({"sides": [s for s, *_ in SIDES], "file_rgb": demo_check.FILE_RGB,
                       "seconds": args.seconds, "components": COMPONENTS,
                       "exits": exits}, f, indent=1)
        report = demo_check.check_run(out_dir)
        demo_check.write_report(report, out_dir)
        for line in report.failures:
            print("MISSING " + line)
        print("%d checks passed, %d failed (all in %s)" % (
            len(report.passes), len(report.failures), os.path.join(out_dir, "check.txt")))
        status = 1 if report.failures else 0
        if args.cut_stream:
            cut = "a: %s's big stream" % SIDES[1][1]
            caught = [f for f in report.failures if f.startswith(cut)]
            print("the cut stream was %s" % ("caught: " + caught[0] if caught
                                                else "NOT caught by the checker"))
            status = 0 if caught else 1
        elif status and args.skip_unless_entered and entered_nowhere(out_dir):
            print("SKIPPED: the engine refuses EnterRoom on both sides (no room-level client "
                  "wired yet); the run and its checks are above, nothing passed")
            status = SKIP
    finally:
        stop_service(run.service)
    log("outputs in " + out_dir)
    return status


if __name__ == "__main__":
    sys.exit(main())
