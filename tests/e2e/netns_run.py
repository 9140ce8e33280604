#!/usr/bin/python3
"""Runs one row of the network-namespace table (netns_cases.py): the service and the
two engines each in a namespace of their own, joined by veth pairs, under the row's
network condition; then the checker, with the row's expectations.

Usage: netns_run.py --driver BIN --kcp-node BIN --case NAME --out DIR [--baseline DIR]

--baseline names the output of the clean row, which the loss rows compare their
frame-counter gaps against. Without root, iproute2 or nftables it says the case is
skipped and exits with 77.
"""
import argparse
import json
import os
import secrets
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import demo_check  # noqa: E402
import demo_run  # noqa: E402
import netns_cases  # noqa: E402
import netns_net  # noqa: E402
from demo_run import SIDES, APP, ROOM, SKIP, log  # noqa: E402
from service.client import control  # noqa: E402

# Each side's own seeds for the simulated link, so a run repeats.
LINK_SEEDS = {"a": 101, "b": 202}
KEPT_MEDIA_EVENTS = ("pli", "key_frame", "pli_received", "connection", "ice", "track",
                     "publisher", "publisher_gone")


def run_sides(args, case, nets, info, out_dir, sigs, files, events):
    """Starts both drivers in their namespaces, carries out the row's timed events,
    waits for both; returns (exits, start_ms)."""
    env = dict(os.environ)
    env["SSL_CERT_FILE"] = info["ca"]
    host = netns_net.SERVICE_ADDRESS
    api_url = "https://%s:%d" % (host, info["ports"]["vt"])
    report_url = "http://%s:%d/zelksdkreport" % (host, info["ports"]["http"])
    start_ms = int(time.time() * 1000)
    procs, threads = [], []
    for i, (side, user, mic, fhz, mhz) in enumerate(SIDES):
        side_dir = os.path.join(out_dir, side)
        os.makedirs(side_dir, exist_ok=True)
        cmd = nets.prefix(side) + [
            args.driver, "--user", user, "--peer", SIDES[1 - i][1], "--room", ROOM,
            "--app", APP, "--sig", sigs[user], "--api-url", api_url,
            "--report-url", report_url, "--out", side_dir, "--seconds", str(case.seconds),
            "--start-epoch-ms", str(start_ms), "--media-file", files[side][0],
            "--music-file", files[side][1], "--tone-hz", str(mic), "--file-tone-hz", str(fhz),
            "--music-tone-hz", str(mhz), "--stats-interval-ms", "2000",
            "--ice-addresses", netns_net.ADDRESSES[side], "--log-level", "1"]
        if case.link_loss:
            cmd += ["--link-loss", str(case.link_loss), "--link-seed", str(LINK_SEEDS[side])]
        if i == 0:
            cmd.append("--first-to-leave")
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE,
                                stderr=open(os.path.join(side_dir, "stderr.log"), "wb"), env=env)
        t = threading.Thread(target=demo_run.tee, args=(proc.stdout, os.path.join(
            side_dir, "driver.log"), ""), daemon=True)
        t.start()
        procs.append((side, proc))
        threads.append(t)
    # The row's timed events, in order, while the drivers run.
    for event in case.events():
        wait_s = (start_ms + event["at_ms"]) / 1000.0 - time.time()
        if wait_s > 0 and any(p.poll() is None for _, p in procs):
            time.sleep(wait_s)
        # Timed from the first rule's change: the drops begin or end there.
        done = dict(event, t_ms=int(time.time() * 1000) - start_ms)
        nets.blackhole(event["side"], event["on"])
        events.append(done)
        log("%s blackhole on side %s at %d ms" % ("began" if event["on"] else "ended",
                                                  event["side"], done["t_ms"]))
    return demo_run.wait_for_sides(procs, threads, case.seconds), start_ms


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--kcp-node", default="")
    parser.add_argument("--case", required=True, choices=sorted(netns_cases.BY_NAME))
    parser.add_argument("--out", required=True)
    parser.add_argument("--baseline", default="")
    args = parser.parse_args()
    case = netns_cases.BY_NAME[args.case]
    why = netns_net.unavailable()
    if why:
        print("SKIPPED: network-namespace case %s: %s" % (case.name, why))
        return SKIP
    out_dir = os.path.abspath(args.out)
    if os.path.exists(os.path.join(out_dir, "run.json")):
        shutil.rmtree(out_dir)
    os.makedirs(out_dir, exist_ok=True)
    log("case %s: %s; outputs in %s" % (case.name, case.condition, out_dir))

    node_secret = "node-" + secrets.token_hex(8)
    sigs = {user: "sig-" + secrets.token_hex(8) for _, user, *_ in SIDES}
    media_dir = os.path.join(out_dir, "media")
    os.makedirs(media_dir, exist_ok=True)
    files = {side: demo_run.make_media(media_dir, side, f, m, demo_check.FILE_RGB)
             for side, _, _, f, m in SIDES}

    nets = netns_net.Namespaces(str(os.getpid()))
    status = 1
    try:
        nets.create()
        nets.enter_service()
        if case.nft_loss:
            nets.set_loss(case.nft_loss)
        service, info = demo_run.start_service(out_dir, args.kcp_node, case.components,
                                               ["--bind", netns_net.SERVICE_ADDRESS])
        try:
            port = info["control"]
            control(port, "vt/config", {"node_query": "auth=" + node_secret,
                                        "report": {"rtc": {
                                            "meet_call_quality_upload_rate_interval": 2}}})
            events = []
            exits, start_ms = run_sides(args, case, nets, info, out_dir, sigs, files, events)
            summaries = {side: (os.path.join(out_dir, side, "summary.json"), user)
                         for side, user, *_ in SIDES}
            demo_run.collect_records(port, out_dir, summaries)
            # The media server's own account of key-frame requests and connection states
            # (its other events hold the requests' secrets).
            kept = [e for e in control(port, "media/events")["items"]
                    if e.get("event") in KEPT_MEDIA_EVENTS]
            with open(os.path.join(out_dir, "service", "media_events.json"), "w") as f:
                json.dump(kept, f, indent=0)
            with open(os.path.join(out_dir, "secrets.json"), "w") as f:
                json.dump(sorted(set([node_secret] + list(sigs.values()) +
                                     demo_run.tokens(port))), f)
            network = case.describe()
            network.update({"events": events, "drops": nets.drop_counts(),
                            "baseline": os.path.abspath(args.baseline) if args.baseline else "",
                            "addresses": dict(netns_net.ADDRESSES,
                                              service=netns_net.SERVICE_ADDRESS)})
            with open(os.path.join(out_dir, "run.json"), "w") as f:
                json.dump({"sides": [s for s, *_ in SIDES], "file_rgb": demo_check.FILE_RGB,
                           "seconds": case.seconds, "components": case.components,
                           "exits": exits, "start_epoch_ms": start_ms,
                           "network": network}, f, indent=1)
        finally:
            demo_run.stop_service(service)
        report = demo_check.check_run(out_dir)
        demo_check.write_report(report, out_dir)
        for line in getattr(report, "measures", []):
            print("measured " + line)
        for line in report.failures:
            print("MISSING " + line)
        print("case %s: %d checks passed, %d failed (all in %s)" % (
            case.name, len(report.passes), len(report.failures),
            os.path.join(out_dir, "check.txt")))
        status = 1 if report.failures else 0
    finally:
        nets.destroy()
    return status


if __name__ == "__main__":
    sys.exit(main())
