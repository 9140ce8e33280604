"""A media server stand-in (component "media"), built on python3-aiortc.

It answers the engine's offers and keeps each answered peer connection as a session:
- media offers (the "media/offer" command, as the room service would forward a
  publishStream or subscribeStream): a "_DTS" data channel speaks JSON-RPC 2.0; the
  engine's requests get an empty result, the tests push the server's own requests;
- data-channel-only offers, by HTTP POST to any path of the component's port: the body
  of the application data channel ({"sdp", "type": "offer", ...}) is answered with
  {"sdp": ...}, the sniffer's ({"style": 1, "session": {"sdp", "type"}}) with
  {"code": 0, "data": {"sdp": ...}}. Text received there is recorded (and echoed with
  "echo:" in front when the echo option is on);
- probe servers: an HTTP path with a probe set sends "sniffer" requests on the channels
  of its sessions (rising ids, every interval), then closes the channel after a time or
  a number of pings, or never pings; nothing is echoed there.

A media offer may name its stream and role (the room service says which): a publish
session's received tracks feed the stream's relay (media_relay.py), a subscribe session
sends the stream's media, the publisher's or test media while it has none.

Every message, channel and connection event is recorded per session. Candidates are
gathered on 127.0.0.1 (or the service's bind address) only; an option writes a host name in their place instead, for
the engine's name resolution.
"""
import asyncio
import collections
import gc
import json
import logging
import re

import aioice.ice

from . import listen  # noqa: E402

# Stay on loopback (or the one address the service binds): host candidates there only.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: [listen.host()]

from aiortc import RTCPeerConnection, RTCSessionDescription  # noqa: E402
from aiortc.contrib.media import MediaBlackhole  # noqa: E402
from aiortc.mediastreams import AudioStreamTrack, VideoStreamTrack  # noqa: E402

from . import (consent, dtls_resend, key_frames, layer_filter, nack_repeat,  # noqa: E402
               receive_buffers, receiver_estimate)
from .http_endpoint import HttpEndpoint  # noqa: E402
from .journal import Journal  # noqa: E402
from .media_relay import StreamRelay  # noqa: E402

key_frames.install()
consent.install()
dtls_resend.install()

log = logging.getLogger("service.media")

kRpcSuffix = "_DTS"
kRoles = ("publish", "subscribe")
# Options a test may set for the next answers; "times" limits how many answers use them.
kOptionKeys = ("candidate_host", "echo", "answer_rpc", "extra_lines", "strip_candidates",
               "http_status", "delay_ms", "send_media")
kDefaultOptions = {"candidate_host": None, "echo": True, "answer_rpc": True,
                   "extra_lines": [], "strip_candidates": False, "http_status": 200,
                   "delay_ms": 0, "send_media": True}
kProbeKeys = ("interval_ms", "close_after_ms", "close_after_pings", "silent")
kEndedKept = 256  # summaries of finished sessions kept for inspection
kCandidateLine = re.compile(r"^(a=candidate:\S+ \d+ \S+ \d+ )(\S+)( .*)$")


def rewrite_answer(sdp, options):
    """Applies the answer options to the text aiortc wrote."""
    out = []
    for line in sdp.split("\r\n"):
        m = kCandidateLine.match(line)
        if m is not None:
            if options["strip_candidates"]:
                continue
            if options["candidate_host"]:
                line = m.group(1) + options["candidate_host"] + m.group(3)
        out.append(line)
    text = "\r\n".join(out)
    if not text.endswith("\r\n"):
        text += "\r\n"
    for extra in options["extra_lines"]:
        text += extra + "\r\n"
    return text


def check_stream(stream, role):
    """A stream id comes with its role; no stream id, no role."""
    if stream is None:
        if role is not None:
            raise ValueError("role needs a stream")
        return
    if not isinstance(stream, str) or not stream:
        raise ValueError("stream must be a stream id")
    if role not in kRoles:
        raise ValueError("role must be \"publish\" or \"subscribe\"")


class Session:
    """One answered peer connection."""

    def __init__(self, server, sid, kind, stream=None, role=None):
        self.server = server
        self.id = sid
        self.kind = kind  # "media" or "dc"
        self.stream = stream  # the relay it belongs to, or None
        self.role = role  # "publish" or "subscribe" with a stream
        self.pc = RTCPeerConnection()
        self.channels = {}  # label -> channel
        self.offer = ""
        self.answer = ""
        self.options = dict(kDefaultOptions)
        self.blackholes = []
        self.tracks = []
        self.probe = None  # the probe settings of the session's HTTP path
        self.probe_tasks = []
        self.tasks = []  # the relay's readers and key-frame requests
        self.received_tracks = []
        self.closed = False
        self.ended_state = None  # "failed" when the connection failed

    def describe(self):
        return {"session": self.id, "kind": self.kind, "stream": self.stream and self.stream.id,
                "role": self.role, "state": self.pc.connectionState,
                "ice": self.pc.iceConnectionState,
                "channels": {label: ch.readyState for label, ch in self.channels.items()},
                "offer": self.offer, "answer": self.answer}

    def event(self, name, **fields):
        item = {"event": name, "session": self.id}
        item.update(fields)
        self.server.events.add(item)

    def wire(self, channel):
        self.channels[channel.label] = channel

        @channel.on("open")
        def on_open():
            self.event("open", label=channel.label)

        @channel.on("close")
        def on_close():
            self.event("close", label=channel.label)

        @channel.on("message")
        def on_message(message):
            self.on_message(channel, message)

        if channel.readyState == "open":
            on_open()
        if self.probe is not None:
            self.probe_tasks.append(asyncio.ensure_future(self.run_probe(channel)))

    async def run_probe(self, channel):
        """Pings with rising ids every interval, from the channel's opening on; closes
        the channel once the time or the count is reached (one interval after the last
        ping, so that its reply can come)."""
        p = self.probe
        loop = asyncio.get_running_loop()
        for _ in range(200):  # the channel is open when the remote opened it
            if channel.readyState != "connecting":
                break
            await asyncio.sleep(0.01)
        start = loop.time()
        interval = p["interval_ms"] / 1000.0
        close_at = None if p["close_after_ms"] is None else start + p["close_after_ms"] / 1000.0
        sent = 0
        while channel.readyState == "open":
            if p["close_after_pings"] is not None and sent >= p["close_after_pings"]:
                break
            if close_at is not None and loop.time() >= close_at:
                break
            if not p["silent"]:
                sent += 1
                channel.send(json.dumps({"jsonrpc": "2.0", "method": "sniffer", "id": sent}))
                self.event("ping", label=channel.label, id=sent)
            wait = interval
            if close_at is not None:
                wait = min(wait, max(0.0, close_at - loop.time()))
            await asyncio.sleep(wait)
        if channel.readyState == "open":
            self.close_channel(channel.label)

    def close_channel(self, label):
        """Closes one data channel (its stream), the connection stays."""
        channel = self.channels.get(label) if label else None
        if channel is None:
            if not self.channels:
                raise ValueError("session %s has no data channel" % self.id)
            channel = list(self.channels.values())[-1]
        self.event("close_channel", label=channel.label)
        channel.close()
        return channel.label

    def on_message(self, channel, message):
        item = {"session": self.id, "label": channel.label}
        if isinstance(message, str):
            item["text"] = message
            try:
                item["json"] = json.loads(message)
            except ValueError:
                item["json"] = None
            doc = item["json"] if isinstance(item["json"], dict) else {}
            item["method"] = doc.get("method")
            item["id"] = doc.get("id")
        else:
            item["hex"] = message.hex()
            item["binary"] = True
        self.server.messages.add(item)
        if not isinstance(message, str):
            return
        if channel.readyState != "open":
            # Closing: a send would raise inside aiortc's receive loop and end the
            # whole connection before the close completes.
            return
        if channel.label.endswith(kRpcSuffix) and self.kind == "media":
            doc = item["json"]
            # The engine's own requests get an empty result, as the server sends.
            if (self.options["answer_rpc"] and isinstance(doc, dict) and "method" in doc
                    and "id" in doc):
                channel.send(json.dumps({"jsonrpc": "2.0", "id": doc["id"], "result": {}}))
        elif self.options["echo"] and self.probe is None:
            channel.send("echo:" + message)

    async def answer_offer(self, sdp, options):
        self.options = options
        self.offer = sdp

        @self.pc.on("connectionstatechange")
        async def on_state():
            self.event("connection", state=self.pc.connectionState)
            if self.pc.connectionState in ("failed", "closed"):
                # A finished connection lets go of everything it holds.
                if self.pc.connectionState == "failed":
                    self.ended_state = "failed"
                asyncio.ensure_future(self.close())

        @self.pc.on("iceconnectionstatechange")
        async def on_ice():
            self.event("ice", state=self.pc.iceConnectionState)

        @self.pc.on("datachannel")
        def on_datachannel(channel):
            self.wire(channel)

        @self.pc.on("track")
        def on_track(track):
            self.event("track", kind=track.kind)
            if self.role == "publish":
                self.received_tracks.append(track)  # the relay reads them once answered
                return
            hole = MediaBlackhole()
            hole.addTrack(track)
            self.blackholes.append(hole)
            asyncio.ensure_future(hole.start())

        await self.pc.setRemoteDescription(RTCSessionDescription(
            sdp=sdp, type="offer"))
        if options["send_media"]:
            # A subscriber's offer asks to receive: send test media on those sections.
            for t in list(self.pc.getTransceivers()):
                # Only a section the engine offered as recvonly (a subscriber's)
                # gets media; aiortc keeps the offer's direction reversed.
                allowed = getattr(t, "_offerDirection", None)
                if allowed == "sendonly":
                    if self.role == "subscribe":
                        track = self.stream.subscribe(self, t.kind)
                    else:
                        track = AudioStreamTrack() if t.kind == "audio" else VideoStreamTrack()
                    self.tracks.append(track)
                    sender = self.pc.addTrack(track)
                    if self.role == "subscribe" and t.kind == "video":
                        key_frames.watch_sender(self, sender, self.stream.id)
        await self.pc.setLocalDescription(await self.pc.createAnswer())
        self.answer = rewrite_answer(self.pc.localDescription.sdp, options)
        self.event("answered")
        if self.role == "publish":
            for receiver in self.pc.getReceivers():
                if receiver.track is not None:
                    receive_buffers.install(receiver)
                if receiver.track is not None and receiver.track.kind == "video":
                    receive_buffers.map_retransmissions(receiver, sdp)
                if receiver.track is not None and receiver.track.kind == "video":
                    nack_repeat.NackRepeat(self, receiver)
                    watch = key_frames.KeyFrameWatch(self, receiver, self.stream.id)
                    receiver_estimate.send_no_estimate(receiver)
                    if layer_filter.offers_layers(sdp):
                        watch.wanted = layer_filter.LayerFilter(self, receiver,
                                                                self.stream.id).passes
            self.stream.publish(self, self.received_tracks)
        return self.answer

    async def rtp_stats(self):
        """Packets and bytes received per kind (inbound RTP), and sent."""
        out = {"received": {}, "sent": {}}
        for receiver in self.pc.getReceivers():
            if receiver.track is None:
                continue
            report = await receiver.getStats()
            for st in report.values():
                if getattr(st, "type", "") == "inbound-rtp":
                    got = out["received"].setdefault(st.kind, {"packets": 0, "bytes": 0})
                    got["packets"] += getattr(st, "packetsReceived", 0)
                    got["bytes"] += getattr(st, "bytesReceived", 0)
        for sender in self.pc.getSenders():
            if sender.track is None:
                continue
            report = await sender.getStats()
            for st in report.values():
                if getattr(st, "type", "") == "outbound-rtp":
                    got = out["sent"].setdefault(st.kind, {"packets": 0, "bytes": 0})
                    got["packets"] += getattr(st, "packetsSent", 0)
                    got["bytes"] += getattr(st, "bytesSent", 0)
        return out

    def send(self, label, text):
        channel = self.channels.get(label) if label else None
        if channel is None:
            wanted = [ch for lb, ch in self.channels.items()
                      if (self.kind != "media" or lb.endswith(kRpcSuffix))]
            if not wanted:
                raise ValueError("session %s has no data channel" % self.id)
            channel = wanted[-1]
        if channel.readyState != "open":
            raise ValueError("channel %s of session %s is %s" % (channel.label, self.id,
                                                                 channel.readyState))
        channel.send(text)
        return channel.label

    def leave_stream(self):
        if self.role == "publish":
            self.stream.unpublish(self)
        elif self.role == "subscribe":
            self.stream.unsubscribe(self)

    async def close(self):
        if self.closed:
            return
        self.closed = True
        self.leave_stream()
        for task in self.probe_tasks + self.tasks:
            task.cancel()
        for hole in self.blackholes:
            await hole.stop()
        for track in self.tracks + self.received_tracks:
            track.stop()
        try:
            await self.pc.close()
        finally:
            self.server.session_ended(self)


class MediaServer(HttpEndpoint):
    family = "media"

    def __init__(self, name, kind):
        super().__init__(name, kind)
        self.sessions = {}  # id -> Session, the live ones in creation order
        # id -> describe() of a finished session, the latest kEndedKept.
        self.ended = collections.OrderedDict()
        self.messages = Journal()
        self.option_rules = []  # [options, uses left or None]
        self.probes = {}  # HTTP path -> probe settings
        self.relays = {}  # stream id -> StreamRelay
        self._next_session = 1
        self.handlers.append(self._on_http)

    async def stop(self):
        for s in list(self.sessions.values()):
            await s.close()
        for relay in self.relays.values():
            relay.stop()
        await super().stop()

    def reset(self):
        super().reset()
        self.messages.clear()
        self.option_rules = []
        self.probes = {}

    def set_probe(self, body):
        """Makes an HTTP path a probe server for the sessions answered there later."""
        path = body.get("path")
        if not isinstance(path, str) or not path.startswith("/"):
            raise ValueError("path must be an HTTP path")
        probe = {"interval_ms": 200, "close_after_ms": None, "close_after_pings": None,
                 "silent": False}
        for key in kProbeKeys:
            if key in body:
                probe[key] = body[key]
        for key in ("interval_ms", "close_after_ms", "close_after_pings"):
            v = probe[key]
            if v is not None and (not isinstance(v, int) or isinstance(v, bool) or v < 1):
                raise ValueError("%s must be an integer >= 1" % key)
        if not isinstance(probe["silent"], bool):
            raise ValueError("silent must be true or false")
        self.probes[path] = probe
        return probe

    def set_options(self, body):
        opts = {}
        for key in kOptionKeys:
            if key in body:
                opts[key] = body[key]
        if "extra_lines" in opts and not isinstance(opts["extra_lines"], list):
            raise ValueError("extra_lines must be a list of lines")
        times = body.get("times")
        if times is not None and (not isinstance(times, int) or times < 1):
            raise ValueError("times must be an integer >= 1")
        self.option_rules.append([opts, times])
        return len(self.option_rules)

    def _take_options(self):
        opts = dict(kDefaultOptions)
        for rule in self.option_rules:
            if rule[1] is None or rule[1] > 0:
                opts.update(rule[0])
                if rule[1] is not None:
                    rule[1] -= 1
        self.option_rules = [r for r in self.option_rules if r[1] is None or r[1] > 0]
        return opts

    def session_id(self, sid):
        """The id asked for; None or "latest" is the last one answered, live or not."""
        if sid in (None, "latest"):
            known = list(self.sessions) + list(self.ended)
            if not known:
                raise ValueError("no session yet")
            return max(known, key=lambda k: int(k[1:]))
        return sid

    def session(self, sid):
        """A live session."""
        sid = self.session_id(sid)
        s = self.sessions.get(sid)
        if s is None:
            raise ValueError("session %r has finished" % sid if sid in self.ended
                             else "no session %r" % sid)
        return s

    def session_ended(self, session):
        """Keeps a summary of a closed session, not the session."""
        if self.sessions.get(session.id) is not session:
            return
        del self.sessions[session.id]
        summary = session.describe()
        if session.ended_state is not None:
            summary["state"] = session.ended_state
        self.ended[session.id] = summary
        while len(self.ended) > kEndedKept:
            self.ended.popitem(last=False)

    def describe_session(self, sid):
        """A live session's description, or a finished one's summary."""
        sid = self.session_id(sid)
        if sid in self.ended:
            return self.ended[sid]
        return self.session(sid).describe()

    def describe_sessions(self):
        out = list(self.ended.values()) + [s.describe() for s in self.sessions.values()]
        return sorted(out, key=lambda d: int(d["session"][1:]))

    def live(self):
        """What the server still holds: sessions and aiortc objects alive in the process."""
        gc.collect()
        counts = {"RTCPeerConnection": 0, "Session": 0, "SubscriberTrack": 0}
        for obj in gc.get_objects():
            name = type(obj).__name__
            if name in counts:
                counts[name] += 1
        return {"sessions": len(self.sessions), "ended": len(self.ended), "objects": counts}

    def relay(self, stream_id):
        relay = self.relays.get(stream_id)
        if relay is None:
            raise ValueError("no stream %r" % stream_id)
        return relay

    async def answer(self, sdp, kind, probe=None, stream=None, role=None):
        """(session, answer text, options) for one offer; a media offer with a stream id
        publishes to or subscribes to that stream's relay ("role")."""
        check_stream(stream, role)
        options = self._take_options()
        sid = "s%d" % self._next_session
        self._next_session += 1
        relay = None
        if stream is not None:
            relay = self.relays.get(stream)
            if relay is None:
                relay = self.relays[stream] = StreamRelay(self, stream)
        session = Session(self, sid, kind, relay, role if relay else None)
        session.probe = probe
        self.sessions[sid] = session
        if options["delay_ms"]:
            await asyncio.sleep(options["delay_ms"] / 1000.0)
        text = await session.answer_offer(sdp, options)
        return session, text, options

    async def _on_http(self, endpoint, req, body):
        # The offer is the body; the method is recorded, not required.
        if not body:
            return None
        try:
            doc = json.loads(body.decode("utf-8"))
        except ValueError:
            return {"status": 400, "body": "body is not JSON"}
        if not isinstance(doc, dict):
            return {"status": 400, "body": "body is not a JSON object"}
        sniffer = isinstance(doc.get("session"), dict)
        offer = doc["session"] if sniffer else doc
        if not isinstance(offer.get("sdp"), str) or offer.get("type", "offer") != "offer":
            return {"status": 400, "body": "no offer in the body"}
        try:
            session, text, options = await self.answer(offer["sdp"], "dc",
                                                       self.probes.get(req["path"]))
        except Exception as e:  # aiortc refuses the offer
            log.warning("offer refused: %s", e)
            return {"status": 400, "body": "offer refused: %s" % e}
        session.event("http_offer", method=req["method"], path=req["path"], sniffer=sniffer,
                      params={k: v for k, v in doc.items() if k not in ("sdp", "session")})
        answer = {"code": 0, "data": {"sdp": text}} if sniffer else {"sdp": text}
        return {"status": options["http_status"], "body": json.dumps(answer),
                "headers": [["Content-Type", "application/json"]]}


def register(app):
    app.register_component("media", lambda svc, name, kind: MediaServer(name, kind))

