#!/usr/bin/python3
"""Time to the first remote picture: from the second member's EnterRoom to its first
decoded remote video frame, our engines against aiortc room clients, both through the
same room service and media server on loopback, in the same run.

Usage: e2e_first_frame.py --driver ZELK_DEMO [--runs 5] [--out DIR]

Both sign in to the same WebSocket room node; ours and the reference take turns. Ours:
per run a fresh room; the first member (one demo driver process) enters and publishes;
once the media server has its video, the second member (another process) enters; its summary gives the EnterRoom call time and OnFirstVideoFrameDecoded.
Reference: the same with two aiortc clients of the room service (as the service's
self-test drives it): the second one's clock starts before it opens its WebSocket and
stops at the first frame its video track yields. Both do what the engines do meanwhile,
so that the media server is as busy for both: the second member publishes its camera
and opens an application data channel (by HTTP, as the engine does), the first member
subscribes to the second's camera once it is published. The median of the runs is
compared; lower is better.
"""
import argparse
import asyncio
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import aioice.ice  # noqa: E402

# Stay on loopback, as the media server does: host candidates on 127.0.0.1 only.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

import aiohttp  # noqa: E402
import websockets  # noqa: E402
from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription  # noqa: E402
from aiortc.mediastreams import AudioStreamTrack, VideoStreamTrack  # noqa: E402

import demo_run  # noqa: E402
from service.client import ControlError, control  # noqa: E402
from service.test_media_relay import distinct_extension_ids  # noqa: E402
from service.test_room_service import Member  # noqa: E402

APP = "bench-app"
FIRST, SECOND = "alice", "bob"
COMPONENTS = ["vt", "room:n1", "media", "http"]
# The first member's run: long enough that its camera phase covers the second's entry.
FIRST_SECONDS, SECOND_SECONDS = 15, 9
WAIT_S = 20.0
POLL_S = 0.05


def log(text):
    print("[e2e_first_frame] " + text, flush=True)


def relay_has_video(port, room, user):
    """True once the media server got video from `user`'s published stream."""
    try:
        users = control(port, "room/state", {"room": room})["room"]["users"]
    except ControlError:
        return False
    published = (users.get(user) or {}).get("media", {}).get("publish") or {}
    for stream in published:
        try:
            if control(port, "media/relay", {"stream": stream})["received"]["video"] > 0:
                return True
        except ControlError:
            pass
    return False


def wait_until(check, what):
    deadline = time.monotonic() + WAIT_S
    while not check():
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(POLL_S)


def ours_once(args, port, info, files, out_dir, run):
    room = "ours-%d" % run
    env = dict(os.environ, SSL_CERT_FILE=info["ca"])
    api_url = "https://127.0.0.1:%d" % info["ports"]["vt"]
    # The engine's records go to the service's endpoint, as in the demo.
    report_url = "http://127.0.0.1:%d/zelksdkreport" % info["ports"]["http"]
    start_ms = int(time.time() * 1000)
    procs = []
    for i, (side, user, mic, fhz, mhz) in enumerate(demo_run.SIDES):
        peer = demo_run.SIDES[1 - i][1]
        side_dir = os.path.join(out_dir, "ours-%d" % run, side)
        os.makedirs(side_dir, exist_ok=True)
        cmd = [args.driver, "--user", user, "--peer", peer, "--room", room, "--app", APP,
               "--sig", "sig-" + user, "--api-url", api_url, "--report-url", report_url,
               "--out", side_dir,
               "--seconds", str(FIRST_SECONDS if i == 0 else SECOND_SECONDS),
               "--start-epoch-ms", str(start_ms), "--media-file", files[side][0],
               "--music-file", files[side][1], "--tone-hz", str(mic),
               "--file-tone-hz", str(fhz), "--music-tone-hz", str(mhz)]
        if i == 1:
            cmd.append("--first-to-leave")
        with open(os.path.join(side_dir, "driver.log"), "wb") as so, \
                open(os.path.join(side_dir, "stderr.log"), "wb") as se:
            procs.append(subprocess.Popen(cmd, stdout=so, stderr=se, env=env))
        if i == 0:
            # The service names an engine's room after its app as well.
            wait_until(lambda: relay_has_video(port, room + "@" + APP, FIRST),
                       "our first member's video")
    try:
        for proc in procs:
            proc.wait(FIRST_SECONDS + 60)
    except subprocess.TimeoutExpired:
        for proc in procs:
            proc.kill()
            proc.wait()
        raise RuntimeError("a driver of run %d did not end by itself" % run)
    with open(os.path.join(out_dir, "ours-%d" % run, "b", "summary.json")) as f:
        summary = json.load(f)
    called = [c["args"]["called_ms"] for c in summary["calls"] if c["op"] == "EnterRoom"]
    frames = [c["t_ms"] for c in summary["callbacks"] if c["name"] == "OnFirstVideoFrameDecoded"
              and c["args"].get("user") == FIRST]
    if not called or not frames:
        raise RuntimeError("run %d: no EnterRoom or no first frame (see %s)" % (run, out_dir))
    return float(frames[0] - called[0])


def peer():
    # No STUN server: nothing leaves the machine.
    return RTCPeerConnection(RTCConfiguration(iceServers=[]))


async def publish(member, room, user, pcs):
    pc = peer()
    pcs.append(pc)
    pc.addTrack(VideoStreamTrack())
    pc.addTrack(AudioStreamTrack())
    await pc.setLocalDescription(await pc.createOffer())
    pub = await member.call("publishStream", {
        "roomId": room, "userId": user, "streamId": "cam-" + user,
        "options": {"sdpOffer": distinct_extension_ids(pc.localDescription.sdp),
                    "audio": True, "video": True}})
    await pc.setRemoteDescription(RTCSessionDescription(sdp=pub["result"]["sdpAnswer"],
                                                        type="answer"))


async def subscribe(member, room, user, stream, pcs, on_video=None):
    """A receive-only connection to `stream`; `on_video` gets its video track."""
    pc = peer()
    pcs.append(pc)
    if on_video is not None:
        @pc.on("track")
        def on_track(track):
            if track.kind == "video":
                on_video(track)

    pc.addTransceiver("video", direction="recvonly")
    pc.addTransceiver("audio", direction="recvonly")
    await pc.setLocalDescription(await pc.createOffer())
    sub = await member.call("subscribeStream", {
        "roomId": room, "userId": user, "streamId": stream,
        "options": {"sdpOffer": distinct_extension_ids(pc.localDescription.sdp),
                    "audio": True, "video": True}})
    await pc.setRemoteDescription(RTCSessionDescription(sdp=sub["result"]["sdpAnswer"],
                                                        type="answer"))


async def open_data_channel(media_port, pcs):
    """The application data channel: a data-only connection offered to the media server
    by HTTP POST, as the engine's CreateDataChannel does."""
    pc = peer()
    pcs.append(pc)
    pc.createDataChannel("app")
    await pc.setLocalDescription(await pc.createOffer())
    url = "http://127.0.0.1:%d/dc" % media_port
    async with aiohttp.ClientSession() as http:
        async with http.post(url, data=json.dumps({"sdp": pc.localDescription.sdp,
                                                   "type": "offer"})) as resp:
            answer = json.loads(await resp.text())
    await pc.setRemoteDescription(RTCSessionDescription(sdp=answer["sdp"], type="answer"))


async def subscribe_when_published(member, room, user, pcs):
    """The first member takes the second's camera once it is published, as an engine in
    the automatic receive mode does."""
    pushed = await member.note("publishStream")
    await subscribe(member, room, user, pushed["params"]["streamId"], pcs)


async def reference_once(port, ws_port, media_port, run):
    room = "reference-%d" % run
    url = "ws://127.0.0.1:%d/" % ws_port
    pcs, readers, tasks = [], [], []
    try:
        async with websockets.connect(url) as wa:
            a = Member(wa)
            await a.call("joinRoom", {"roomId": room, "userId": FIRST})
            await publish(a, room, FIRST, pcs)
            deadline = time.monotonic() + WAIT_S
            while not relay_has_video(port, room, FIRST):
                if time.monotonic() > deadline:
                    raise RuntimeError("timed out waiting for the reference's first member")
                await asyncio.sleep(POLL_S)

            follower = asyncio.ensure_future(subscribe_when_published(a, room, FIRST, pcs))
            tasks.append(follower)
            start = time.monotonic()
            first_frame = asyncio.get_running_loop().create_future()

            async def read(track):
                frame = await track.recv()
                if not first_frame.done():
                    first_frame.set_result(time.monotonic())
                del frame

            async with websockets.connect(url) as wb:
                b = Member(wb)
                joined = await b.call("joinRoom", {"roomId": room, "userId": SECOND})
                streams = [s["streamId"] for u in joined["result"]["value"]
                           if u["userId"] == FIRST for s in u["streams"]]
                if not streams:
                    raise RuntimeError("the reference's second member sees no stream")
                # Opened right after entering, as the demo driver does.
                tasks.append(asyncio.ensure_future(open_data_channel(media_port, pcs)))
                await subscribe(b, room, SECOND, streams[0], pcs,
                                lambda track: readers.append(asyncio.ensure_future(read(track))))
                # The second member publishes too, as our second engine does.
                await publish(b, room, SECOND, pcs)
                got = await asyncio.wait_for(first_frame, WAIT_S)
                await asyncio.wait_for(asyncio.gather(*tasks), WAIT_S)
                await b.call("leaveRoom", {"roomId": room, "userId": SECOND})
            await a.call("leaveRoom", {"roomId": room, "userId": FIRST})
        return (got - start) * 1000.0
    finally:
        for t in readers + tasks:
            t.cancel()
        for pc in pcs:
            await pc.close()


def describe(name, values):
    return "%s: median %.0f ms (runs: %s)" % (name, statistics.median(values),
                                              ", ".join("%.0f" % v for v in values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--out", default="")
    # scripts/bench.sh hands every benchmark the same arguments: others' are not ours.
    args, _ = parser.parse_known_args()
    out_dir = os.path.abspath(args.out or tempfile.mkdtemp(prefix="zelk-e2e-first-frame-"))
    os.makedirs(out_dir, exist_ok=True)
    log("outputs in " + out_dir)
    media_dir = os.path.join(out_dir, "media")
    os.makedirs(media_dir, exist_ok=True)
    files = {side: demo_run.make_media(media_dir, side, f, m, demo_run.demo_check.FILE_RGB)
             for side, _, _, f, m in demo_run.SIDES}
    # One WebSocket room node: our engines signal the way the aiortc clients do.
    service, info = demo_run.start_service(out_dir, "", COMPONENTS)
    port = info["control"]
    try:
        ours, reference = [], []
        # Turn about, so neither side alone gets the service warm.
        for run in range(1, args.runs + 1):
            ours.append(ours_once(args, port, info, files, out_dir, run))
            log("ours run %d: %.0f ms" % (run, ours[-1]))
            reference.append(asyncio.run(reference_once(port, info["ports"]["n1"],
                                                         info["ports"]["media"], run)))
            log("reference run %d: %.0f ms" % (run, reference[-1]))
    finally:
        demo_run.stop_service(service)
    print("Time from the second member's EnterRoom to its first decoded remote video frame,")
    print("two members in a fresh room per run, the first already publishing, through the same")
    print("room service (one WebSocket node) and media server on loopback; each second member")
    print("publishes its own camera and opens an application data channel meanwhile, each first")
    print("member subscribes to the second's camera (lower is better):")
    print("  " + describe("ours (two engine processes, zelk_demo)", ours))
    print("  " + describe("reference (two aiortc room clients, one process)", reference))
    ratio = statistics.median(ours) / statistics.median(reference)
    print("ours is %s" % ("faster (better)" if ratio < 1 else "slower (worse)" if ratio > 1
                          else "as fast"))
    print("e2e_first_frame: ours/reference = %.2f" % ratio)
    return 0


if __name__ == "__main__":
    sys.exit(main())
