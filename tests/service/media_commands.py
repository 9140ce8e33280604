"""Control commands of the media server stand-in ("media/..."). See README.md."""
import json

from . import app, filters, media_server
from .control import command, wait_seconds

media_server.register(app)

kMediaMessageKeys = ("session", "label", "method", "id")
kMediaEventKeys = ("event", "session", "label", "id", "stream")


def _media(service, body):
    return service.pick(body, "media")


@command("media/offer")
async def offer(service, body):
    """Answers a media offer as the media server would: {"session", "sdp"}; with
    "stream" and "role" the session publishes to or subscribes to that stream."""
    sdp = body.get("sdp")
    if not isinstance(sdp, str) or not sdp:
        raise ValueError("sdp must be the offer text")
    server = _media(service, body)
    media_server.check_stream(body.get("stream"), body.get("role"))
    try:
        session, text, _ = await server.answer(sdp, "media", stream=body.get("stream"),
                                               role=body.get("role"))
    except Exception as e:  # aiortc refuses the offer
        raise ValueError("offer refused: %s" % e)
    return {"session": session.id, "sdp": text}


@command("media/relay")
async def relay(service, body):
    """One stream's relay: its publisher, the frames it took from it, the last video
    frame's size and centre pixel, and per subscribe session what it passed on."""
    stream = body.get("stream")
    if not isinstance(stream, str):
        raise ValueError("stream must be a stream id")
    return _media(service, body).relay(stream).describe()


@command("media/relays")
async def relays(service, body):
    return {"relays": [r.describe() for r in _media(service, body).relays.values()]}


@command("media/options")
async def options(service, body):
    """Options for the next answers (all of them, or "times" answers)."""
    return {"rule": _media(service, body).set_options(body)}


@command("media/sessions")
async def sessions(service, body):
    return {"sessions": _media(service, body).describe_sessions()}


@command("media/session")
async def session(service, body):
    return _media(service, body).describe_session(body.get("session"))


@command("media/live")
async def live(service, body):
    """Live sessions, kept summaries of finished ones, and the aiortc objects alive."""
    return _media(service, body).live()


@command("media/send")
async def send(service, body):
    """Sends on a session's channel: "text" as is, "message" as JSON, or a request
    built from "method", "params" and "id" (leave "id" out for a notification)."""
    server = _media(service, body)
    s = server.session(body.get("session"))
    if "text" in body:
        text = body["text"]
        if not isinstance(text, str):
            raise ValueError("text must be a string")
    elif "message" in body:
        text = json.dumps(body["message"])
    elif "method" in body:
        msg = {"jsonrpc": "2.0", "method": body["method"], "params": body.get("params", {})}
        if "id" in body:
            msg["id"] = body["id"]
        text = json.dumps(msg)
    else:
        raise ValueError("give text, message or method")
    label = s.send(body.get("label"), text)
    return {"session": s.id, "label": label, "text": text}


@command("media/stats")
async def stats(service, body):
    """RTP the session received and sent, per kind: {"received": {kind: {packets, bytes}}, "sent": ...}."""
    s = _media(service, body).session(body.get("session"))
    result = await s.rtp_stats()
    result["session"] = s.id
    return result


@command("media/close")
async def close(service, body):
    server = _media(service, body)
    sid = server.session_id(body.get("session"))
    if sid in server.ended:
        return {"session": sid}  # closed already
    s = server.session(sid)
    await s.close()
    return {"session": s.id}


@command("media/close_channel")
async def close_channel(service, body):
    """Closes one data channel of a session (default its last one); the connection stays."""
    s = _media(service, body).session(body.get("session"))
    return {"session": s.id, "label": s.close_channel(body.get("label"))}


@command("media/probe")
async def probe(service, body):
    """Makes "path" a probe server: "sniffer" pings every "interval_ms", then the channel
    closes after "close_after_ms" or "close_after_pings"; "silent" never pings."""
    return {"probe": _media(service, body).set_probe(body)}


@command("media/messages")
async def messages(service, body):
    server = _media(service, body)
    pred = filters.matching(body, kMediaMessageKeys)
    return {"items": server.messages.select(pred, filters.since(body))}


@command("media/events")
async def events(service, body):
    server = _media(service, body)
    pred = filters.matching(body, kMediaEventKeys)
    return {"items": server.events.select(pred, filters.since(body))}


@command("media/wait")
async def wait(service, body):
    """Waits for "count" messages (what "message") or events (what "event") that match."""
    server = _media(service, body)
    what = body.get("what", "message")
    if what == "message":
        journal, pred = server.messages, filters.matching(body, kMediaMessageKeys)
    elif what == "event":
        journal, pred = server.events, filters.matching(body, kMediaEventKeys)
    else:
        raise ValueError("what must be \"message\" or \"event\"")
    reached, items = await journal.wait(pred, filters.count(body), filters.since(body),
                                        wait_seconds(body))
    return {"reached": reached, "items": items}
