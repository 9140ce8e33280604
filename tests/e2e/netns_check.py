"""The expectations of the network-namespace rows (netns_cases.py), for demo_check.py.

check() reads run.json's "network" part (the row, the events as carried out, the
nftables drop counts, the clean run to compare with) and adds its checks to the
report; the times it measures go to report.measures. Engine times come from the
engine's log (its lines carry the time since the engine started), put on the run's
clock by the EnterRoom call both record.
"""
import json
import os
import re

_LOG_LINE = re.compile(r"^\w/[\w.]+: \[(\d+):(\d+)\]")
_ICE = re.compile(r"id: (\S+), Ice conn state change to (\w+)")
_TIMER = re.compile(r"disconnect timeout, go Failed active, id: (\S+)")
_ENTER = "call EnterRoom, room_params"
_ROUND = re.compile(r"reconnect count\[(\d+)\]")
_SIGNAL_ERROR = "signal error, error:"
_HEARD = re.compile(r"tone \(\d+ Hz\) heard in phase \d+ \(share ([0-9.]+)\)$")
# Steady part of a camera third: past the switch and the first key frames, short of
# the next switch.
_STEADY = (0.4, 0.9)
_CAMERA_PHASES = (1, 3)
_STREAM_TYPES = {"big": 1, "sub": 2}
_FRAMES_SHARE = 2.0 / 3.0


def engine_log(side_dir, summary):
    """[(run ms, text)] of the engine's log lines, or [] without a log."""
    path = os.path.join(side_dir, "stderr.log")
    try:
        with open(path, errors="replace") as f:
            lines = f.read().splitlines()
    except OSError:
        return []
    timed = []
    for line in lines:
        m = _LOG_LINE.match(line)
        if m:
            timed.append((int(m.group(1)) * 1000 + int(m.group(2)), line))
    enter = next((c for c in summary.get("calls", []) if c.get("op") == "EnterRoom"), None)
    logged = next((t for t, line in timed if _ENTER in line), None)
    if enter is None or logged is None:
        return []
    offset = enter.get("args", {}).get("called_ms", enter["t_ms"]) - logged
    return [(t + offset, line) for t, line in timed]


def ice_states(log):
    """{connection id: [(ms, state), ...]} in order."""
    out = {}
    for t, line in log:
        m = _ICE.search(line)
        if m:
            out.setdefault(m.group(1), []).append((t, m.group(2)))
    return out


def timer_failures(log):
    return [(t, _TIMER.search(line).group(1)) for t, line in log if _TIMER.search(line)]


def round_waits(log):
    """Per reconnect round after the first: ms from the failure of the round before
    (its signal error) to its start."""
    waits, failed = [], None
    for t, line in log:
        if '"log":' in line:
            continue  # a report record quoting a line
        if _SIGNAL_ERROR in line:
            failed = t
        m = _ROUND.search(line)
        if m:
            if int(m.group(1)) > 1 and failed is not None:
                waits.append(t - failed)
            failed = None
    return waits


def times_of(summary, name):
    return [c["t_ms"] for c in summary.get("callbacks", []) if c.get("name") == name]


def counter_gaps(summary, peer):
    """Jumps of the peer's pattern counter over the steady camera thirds."""
    reads = summary.get("counters", {}).get(peer, {}).get("big", [])
    gaps = 0
    for phase in summary.get("phases", []):
        if phase["index"] not in _CAMERA_PHASES:
            continue
        span = phase["end_ms"] - phase["start_ms"]
        a = phase["start_ms"] + _STEADY[0] * span
        b = phase["start_ms"] + _STEADY[1] * span
        seen = [n for t, p, n in reads if a <= t <= b and p == phase["index"]]
        gaps += sum(1 for x, y in zip(seen, seen[1:]) if y - x > 1)
    return gaps, len(reads)


def first_frame_after(summary, peer, t_ms):
    reads = summary.get("counters", {}).get(peer, {}).get("big", [])
    later = [t for t, _, _ in reads if t >= t_ms]
    return min(later) if later else None


def nack_counts(summary):
    """NACKs this side sent and received, as its quality reports tell them."""
    sent = received = 0
    for record in summary.get("report_records", []):
        text = json.dumps(record)
        for name, value in re.findall(r'\\?"(\w*[Nn]acks(?:Sent|Received))\\?"\s*:\s*\\?"?(\d+)',
                                      text):
            if name.endswith("Sent"):
                sent = max(sent, int(value))
            else:
                received = max(received, int(value))
    return sent, received


def encoded_frames(summary, stream):
    """About how many frames a side's encoder sent on a stream: its OnStatistics frame
    rates over their intervals."""
    kind = _STREAM_TYPES[stream]
    interval_s = summary.get("stats_interval_ms", 2000) / 1000.0
    frames, last = 0.0, None
    for e in summary.get("statistics", []):
        for x in e.get("local", []):
            if x.get("stream_type") == kind:
                frames += x.get("frame_rate", 0) * interval_s
                last = (e.get("t_ms", 0), x.get("frame_rate", 0))
    ends = [p["end_ms"] for p in summary.get("phases", []) if "end_ms" in p]
    if last and ends and max(ends) > last[0]:
        frames += last[1] * (max(ends) - last[0]) / 1000.0  # the run's end, at the last rate
    return int(frames)


def check_frames_of_encoder(r, side, s, peer, peer_summary):
    got = s.get("frames_received", {}).get(peer, {})
    for stream in _STREAM_TYPES:
        sent = encoded_frames(peer_summary, stream)
        received = sum(got.get(stream, []))
        r.check(sent > 0 and received >= _FRAMES_SHARE * sent, side,
                "%s's %s stream: %d of the about %d frames its encoder sent arrived "
                "(at least 2/3 wanted)" % (peer, stream, received, sent))
        r.measures.append("%s: %s's %s stream %d of %d pushed, %d encoded" % (
            side, peer, stream, received,
            sum(peer_summary.get("frames_sent", {}).get(stream, [])), sent))


def apply_tone_share(r, least):
    """Tones the demo's share missed but that stand at least `least` of their window's
    power pass, said so."""
    for f in [f for f in r.failures if _HEARD.search(f)]:
        if float(_HEARD.search(f).group(1)) >= least:
            r.failures.remove(f)
            r.passes.append("%s: at least %.2f wanted under this loss" % (f, least))


def apply_waivers(r, waive):
    for prefix, why in waive:
        hit = [f for f in r.failures if f.startswith(prefix)]
        for f in hit:
            r.failures.remove(f)
            r.passes.append("waived: %s (%s)" % (f, why))


def check(r, out_dir, run, summaries):
    net = run["network"]
    expect = net.get("expect", {})
    r.measures = getattr(r, "measures", [])
    apply_waivers(r, net.get("waive", []))
    if "tone_share" in expect:
        apply_tone_share(r, expect["tone_share"])
    peers = {s: x["peer"] for s, x in summaries.items()}
    # The signalling went the row's way.
    components = run.get("components", [])
    r.check(("room-kcp" in components) == (net["signalling"] == "kcp"), "all",
            "signalling over %s only (components %s)" % (net["signalling"], components))
    for side, s in summaries.items():
        r.check(any(c.get("op") == "SetFactoryOptions" and isinstance(c.get("result"), dict) and
                    c["result"].get("link_loss_percent") == net.get("link_loss", 0) and
                    c["result"].get("ice_addresses") == net["addresses"][side]
                    for c in s.get("calls", [])), side,
                "ICE on %s only, simulated link loss %d%%" % (net["addresses"][side],
                                                              net.get("link_loss", 0)))
    if expect.get("nft_drops"):
        drops = net.get("drops", {})
        r.check(len(drops) == 4 and all(n > 0 for n in drops.values()), "all",
                "nftables dropped packets on every receiving input (%s)" % drops)
        r.measures.append("nftables drops %s" % drops)
    for side, s in summaries.items():
        lost = times_of(s, "OnConnectionLost")
        if expect.get("no_loss_callbacks"):
            r.check(not lost and not times_of(s, "OnTryToReconnect"), side,
                    "no OnConnectionLost / OnTryToReconnect (got %d / %d)"
                    % (len(lost), len(times_of(s, "OnTryToReconnect"))))
        if expect.get("loss_reported"):
            worst = max([max(x.get("upload_loss", 0), x.get("download_loss", 0))
                         for x in s.get("statistics", [])] or [0])
            r.check(worst > 0, side, "OnStatistics reports the loss (worst %d%%)" % worst)
            r.measures.append("%s: worst loss in OnStatistics %d%%" % (side, worst))
        if expect.get("nack_repairs"):
            sent, received = nack_counts(s)
            # Sent by this side's receivers; received by its publishers, from the relay.
            r.check(sent > 0 and received > 0, side, "NACK repairs asked in the quality "
                    "reports (%d NACKs sent, %d received)" % (sent, received))
            r.measures.append("%s: NACKs sent %d, received %d" % (side, sent, received))
        if "counter_gaps_slack" in expect:
            check_gaps(r, side, s, peers[side], net, expect["counter_gaps_slack"])
        if expect.get("frames_of_encoder"):
            other = next(x for x in summaries if x != side)
            check_frames_of_encoder(r, side, s, peers[side], summaries[other])
    if net.get("blackhole"):
        check_blackhole(r, out_dir, net, expect, summaries, peers)


def check_gaps(r, side, s, peer, net, slack):
    gaps, reads = counter_gaps(s, peer)
    base_path = os.path.join(net.get("baseline") or "", side, "summary.json")
    try:
        with open(base_path) as f:
            base = json.load(f)
    except (OSError, ValueError):
        r.check(False, side, "a clean run to compare the counter gaps with (%s)" % base_path)
        return
    clean, _ = counter_gaps(base, peer)
    r.check(reads > 0 and gaps <= clean + slack, side,
            "%s's pattern counter: %d gaps in the steady camera thirds, clean run %d "
            "(slack %d)" % (peer, gaps, clean, slack))
    r.measures.append("%s: counter gaps %d (clean %d)" % (side, gaps, clean))


def check_blackhole(r, out_dir, net, expect, summaries, peers):
    side, start, length = net["blackhole"]
    events = net.get("events", [])
    began = next((e["t_ms"] for e in events if e["on"]), start)
    ended = next((e["t_ms"] for e in events if not e["on"]), start + length)
    r.measures.append("blackhole of side %s from %d to %d ms" % (side, began, ended))
    s = summaries.get(side)
    if s is None:
        return
    log = engine_log(os.path.join(out_dir, side), s)
    if not r.check(bool(log), side, "engine log on the run's clock"):
        return
    states = ice_states(log)
    hit = {cid: seq for cid, seq in states.items()
           if any(st == "Disconnected" and began <= t <= ended + 1000 for t, st in seq)}
    fails = timer_failures(log)
    if expect.get("ice_ridden_out"):
        r.check(bool(hit), side, "ICE Disconnected during the blackhole (%d connections)"
                % len(hit))
        for cid, seq in hit.items():
            down = next(t for t, st in seq if st == "Disconnected" and t >= began)
            back = next((t for t, st in seq if st in ("Connected", "Completed") and t > down),
                        None)
            failed = [t for t, st in seq if st == "Failed" and t >= began]
            r.check(back is not None and not failed, side,
                    "connection %s: Disconnected %d ms into the outage, back %s, never Failed"
                    % (cid[:8], down - began,
                       "%d ms after it" % (back - ended) if back else "never"))
            r.measures.append("%s: ICE %s Disconnected +%d ms, back %s ms after the end" % (
                side, cid[:8], down - began, back - ended if back else "never"))
        r.check(not [f for f in fails if f[0] >= began], side,
                "no stream failed on the disconnect timer (%d did)" % len(fails))
    if "streams_fail_ms" in expect:
        timer, slack = expect["streams_fail_ms"]
        r.check(bool(hit), side, "ICE Disconnected during the blackhole")
        for cid, seq in hit.items():
            down = next(t for t, st in seq if st == "Disconnected" and t >= began)
            failed = next((t for t, c in fails if c == cid and t >= down), None)
            r.check(failed is not None and timer <= failed - down + 50 <= timer + slack + 50,
                    side, "connection %s failed on the %d ms timer (after %s ms, slack %d)"
                    % (cid[:8], timer, failed - down if failed else "never", slack))
            r.measures.append("%s: %s failed %s ms after Disconnected" % (
                side, cid[:8], failed - down if failed else "never"))
        restarted = [t for seq in states.values() for t, st in seq
                     if st == "Connected" and t >= ended]
        r.check(bool(restarted), side, "streams connected again after the blackhole")
        if restarted:
            r.measures.append("%s: first connection up %d ms after the end" % (
                side, min(restarted) - ended))
    if expect.get("connection_lost"):
        lost = [t for t in times_of(s, "OnConnectionLost") if t >= began]
        tries = [t for t in times_of(s, "OnTryToReconnect") if t >= began]
        back = [t for t in times_of(s, "OnConnectionRecovery") if t >= began]
        r.check(len(lost) == 1 and lost[0] <= ended, side,
                "OnConnectionLost once during the blackhole (at %s ms into it)"
                % [t - began for t in lost])
        if lost:
            r.measures.append("%s: OnConnectionLost %d ms into the blackhole" % (
                side, lost[0] - began))
            r.check(bool(tries) and tries[0] - lost[0] <= 1000, side,
                    "OnTryToReconnect at once (after %s ms)"
                    % (tries[0] - lost[0] if tries else "never"))
        period, slack = expect.get("round_ms", [5000, 1500])
        rounds = [b - a for a, b in zip(tries, tries[1:]) if b <= ended]
        r.check(all(period - slack <= x <= period + slack for x in rounds), side,
                "reconnect rounds every %d ms (slack %d): %s" % (period, slack, rounds))
        r.measures.append("%s: rounds %s ms apart" % (side, rounds))
        # A round's attempt may outlast the period (a KCP connect times out after
        # 10 s): the next round comes the period after the failure.
        waits = round_waits(log)
        r.check(len(waits) >= 1 and all(period - slack <= x <= period + slack for x in waits),
                side, "each later round %d ms (slack %d) after the last one failed: %s"
                % (period, slack, waits))
        r.measures.append("%s: rounds %s ms after the failure before" % (side, waits))
        bound = expect.get("recovery_after_end_ms", 8000)
        r.check(bool(back) and back[0] - ended <= bound, side,
                "OnConnectionRecovery within %d ms of the end (%s)"
                % (bound, "%d ms" % (back[0] - ended) if back else "never"))
        if back:
            r.measures.append("%s: OnConnectionRecovery %d ms after the end" % (
                side, back[0] - ended))
        exits = times_of(s, "OnExitRoom")
        r.check(all(t >= s.get("exit_call_ms", 0) for t in exits), side,
                "no OnExitRoom before the run's own ExitRoom")
    if "frames_back_ms" in expect:
        bound = expect["frames_back_ms"]
        for viewer, x in summaries.items():
            first = first_frame_after(x, peers[viewer], ended)
            r.check(first is not None and first - ended <= bound, viewer,
                    "%s's camera stream back within %d ms of the end (%s)"
                    % (peers[viewer], bound,
                       "%d ms" % (first - ended) if first is not None else "never"))
            r.measures.append("%s: %s's frames back %s ms after the end" % (
                viewer, peers[viewer], first - ended if first is not None else "never"))
