#!/usr/bin/python3
"""Runs one signalling case of the e2e suite (a row of signal_cases.py).

Usage: signal_run.py --driver BIN [--driver-b BIN] [--kcp-node BIN] --case NAME [--out DIR]
       signal_run.py --list

As demo_run.py does: the service on loopback, two driver processes in one
room, then the one checker (demo_check.py) on the files they wrote. Besides,
the row's faults are made through the service's control endpoint at their
times, and what the row expects goes into run.json for the checker, with the
faults' times and what the service saw. Exits with the checker's status.
"""
import argparse
import json
import os
import shutil
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import demo_check  # noqa: E402
import demo_run  # noqa: E402
import signal_cases  # noqa: E402
from service.client import ControlError, control  # noqa: E402

ROOM_NODES = ("n1", "n2", "room-kcp")


def log(text):
    print("[signal] " + text, flush=True)


# ---- faults: each takes the control port and the row's arguments ------------

def member(port, user):
    """(node, conn) of a user's signalling link."""
    state = control(port, "room/state", {"room": signal_cases.ROOM})["room"]
    info = state["users"][user]
    return info["node"], info["conn"]


def fault_hold_message(port, user):
    """The user's next sendMessage is never answered: pending when the link drops."""
    node, conn = member(port, user)
    control(port, "ws/rule", {"server": node, "conn": conn, "method": "sendMessage",
                              "times": 1, "no_answer": True})
    return {"node": node, "conn": conn}


def fault_ws_drop(port, user, how):
    node, conn = member(port, user)
    control(port, "ws/drop", {"server": node, "conn": conn, "how": how})
    return {"node": node, "conn": conn}


def fault_room_drop(port, how, user=None):
    body = {"room": signal_cases.ROOM, "how": how}
    if user:
        body["user"] = user
    return control(port, "room/drop", body)


def fault_close_report_channels(port):
    closed = []
    for s in control(port, "media/sessions")["sessions"]:
        if s.get("kind") == "dc" and s.get("channels"):
            try:
                closed.append(control(port, "media/close_channel", {"session": s["session"]}))
            except ControlError:
                pass  # finished meanwhile
    return {"closed": closed}


def fault_refuse_sync(port):
    for node in ROOM_NODES:
        control(port, "ws/rule", {"server": node, "method": "syncRoom", "times": 1,
                                  "error": {"code": 500, "message": "room not recoverable"}})
    return {"nodes": list(ROOM_NODES)}


def fault_silence_nodes(port):
    """Reconnects hang: WebSocket nodes never answer the upgrade, KCP drops all."""
    for node in ROOM_NODES[:2]:
        control(port, "ws/handshake", {"server": node, "mode": "silent"})
    control(port, "kcp/mode", {"server": "room-kcp", "silent": True})
    return {"nodes": list(ROOM_NODES)}


def fault_move(port, user):
    node, _ = member(port, user)
    target = "n1" if node == "n2" else "n2"
    reply = control(port, "room/move", {"room": signal_cases.ROOM, "user": user,
                                        "nodes": [target]})
    return {"from": node, "to": target, "told": reply["told"]}


def fault_push_bytes(port, to, sender, msg_hex):
    """A "sendMessage" notification whose msg holds the given bytes, sent as they are."""
    node, conn = member(port, to)
    head = json.dumps({"jsonrpc": "2.0", "method": "sendMessage", "params": {
        "roomId": signal_cases.ROOM, "userId": sender, "to": to, "seq": 999999,
        "msg": "@@"}}, separators=(",", ":")).encode()
    payload = head.replace(b"@@", bytes.fromhex(msg_hex))
    control(port, "ws/push", {"server": node, "conn": conn, "text_hex": payload.hex()})
    return {"node": node, "conn": conn}


FAULTS = {
    "hold_message": lambda port, a: fault_hold_message(port, a["user"]),
    "ws_drop": lambda port, a: fault_ws_drop(port, a["user"], a["how"]),
    "room_drop": lambda port, a: fault_room_drop(port, a["how"], a.get("user")),
    "close_report_channels": lambda port, a: fault_close_report_channels(port),
    "refuse_sync": lambda port, a: fault_refuse_sync(port),
    "silence_nodes": lambda port, a: fault_silence_nodes(port),
    "move": lambda port, a: fault_move(port, a["user"]),
    "push_bytes": lambda port, a: fault_push_bytes(port, a["to"], a["from"], a["msg_hex"]),
}


def make_faults(port, row, start_ms, done):
    """Runs the row's faults at their times; each one lands in `done`."""
    for at_ms, kind, args in sorted(row.get("faults", []), key=lambda f: f[0]):
        wait = start_ms / 1000.0 + at_ms / 1000.0 - time.time()
        if wait > 0:
            time.sleep(wait)
        item = {"kind": kind, "args": args, "t_ms": int(time.time() * 1000) - start_ms}
        try:
            item["result"] = FAULTS[kind](port, args)
        except Exception as e:  # the checker names a fault that could not be made
            item["error"] = "%s: %s" % (type(e).__name__, e)
        log("t=%d ms %s %s -> %s" % (item["t_ms"], kind, json.dumps(args),
                                     item.get("error") or json.dumps(item["result"])))
        done.append(item)


def node_requests(port):
    """Requests each room node got, per user, in order (which node carried what)."""
    out = {}
    for node in ROOM_NODES:
        try:
            items = control(port, "ws/messages", {"server": node})["messages"]
        except Exception:
            continue
        out[node] = [{"seq": m["seq"], "conn": m["conn"], "method": m["method"],
                      "user": ((m.get("json") or {}).get("params") or {}).get("userId"),
                      "msg": ((m.get("json") or {}).get("params") or {}).get("msg")}
                     for m in items if m.get("method") in ("joinRoom", "syncRoom", "sendMessage",
                                                           "leaveRoom")]
    return out


def injected(row):
    """Per side, the bytes of the messages the service made up for it."""
    users = {user: side for side, user, *_ in demo_run.SIDES}
    out = {}
    for _, kind, args in row.get("faults", []):
        if kind == "push_bytes":
            out.setdefault(users[args["to"]], []).append(bytes.fromhex(args["msg_hex"])[1:].hex())
            # As a Java side gets them: each sequence that is not UTF-8 becomes U+FFFD.
            out[users[args["to"]]].append(signal_cases.as_java(bytes.fromhex(args["msg_hex"])[1:]))
    return out


def run_case(row, driver, kcp_node, out_dir, driver_b=""):
    seconds = row["seconds"]
    run = demo_run.start_run(out_dir, kcp_node, signal_cases.COMPONENTS)
    service, port = run.service, run.port
    try:
        start_ms = int(time.time() * 1000)
        procs, threads, summaries, ended_ms = [], [], {}, {}
        for i, (side, user, *_) in enumerate(demo_run.SIDES):
            _, proc, t, summary = demo_run.start_side(
                run, i, driver_b if i == 1 and driver_b else driver, out_dir, seconds,
                start_ms, row.get("driver", {}).get(side, []))
            procs.append((side, proc))
            threads.append(t)
            summaries[side] = (summary, user)
        faults = []
        faulter = threading.Thread(target=make_faults, args=(port, row, start_ms, faults),
                                   daemon=True)
        faulter.start()
        exits = demo_run.wait_for_sides(procs, threads, seconds, start_ms, ended_ms)
        faulter.join(5)
        demo_run.collect_records(port, out_dir, summaries)
        # What happened to each report channel, for reading a failed case.
        with open(os.path.join(out_dir, "service", "dc_events.json"), "w") as f:
            json.dump({sid: [{k: v for k, v in e.items() if k != "params"}  # the offer's token
                             for e in control(port, "media/events", {"session": sid})["items"]]
                       for sid in demo_run.dc_users(port)}, f, indent=1)
        with open(os.path.join(out_dir, "secrets.json"), "w") as f:
            json.dump(sorted(set([run.node_secret] + list(run.sigs.values()) +
                                 demo_run.tokens(port))), f)
        with open(os.path.join(out_dir, "run.json"), "w") as f:
            json.dump({"sides": [s for s, *_ in demo_run.SIDES],
                       "file_rgb": demo_check.FILE_RGB, "seconds": seconds,
                       "components": signal_cases.COMPONENTS, "exits": exits,
                       "case": row["name"], "what": row["what"],
                       "checks": row.get("checks", {}), "expect": row.get("expect", {}),
                       "faults": faults, "ended_ms": ended_ms,
                       "node_requests": node_requests(port), "dc_users": demo_run.dc_users(port),
                       "injected": injected(row)}, f, indent=1)
    finally:
        demo_run.stop_service(service)
    report = demo_check.check_run(out_dir)
    demo_check.write_report(report, out_dir)
    for line in report.passes:
        if any(k in line for k in demo_check.TIMED_CHECKS):
            print("ok      " + line)
    for line in report.failures:
        print("MISSING " + line)
    print("case %s: %d checks passed, %d failed (all in %s)" % (
        row["name"], len(report.passes), len(report.failures),
        os.path.join(out_dir, "check.txt")))
    return 1 if report.failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver")
    parser.add_argument("--driver-b", default="", help="side b's driver (default --driver)")
    parser.add_argument("--kcp-node", default="")
    parser.add_argument("--case")
    parser.add_argument("--out", default="")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    if args.list:
        for row in signal_cases.CASES:
            print("%-22s %s" % (row["name"], row["what"]))
        return 0
    if not args.driver or not args.case:
        parser.error("--driver and --case are needed")
    row = signal_cases.case(args.case)
    out_dir = os.path.abspath(args.out or tempfile.mkdtemp(prefix="zelk-signal-"))
    if os.path.exists(os.path.join(out_dir, "run.json")):
        shutil.rmtree(out_dir)
    os.makedirs(out_dir, exist_ok=True)
    log("case %s (%s); outputs in %s" % (row["name"], row["what"], out_dir))
    return run_case(row, args.driver, args.kcp_node, out_dir, args.driver_b)


if __name__ == "__main__":
    sys.exit(main())
