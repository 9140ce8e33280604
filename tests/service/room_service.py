"""A room service behind the signalling servers (component "room").

Every "room" component is a signalling node: a SignallingServer whose requests go to one
room model shared by all room nodes of the service, so a client that reconnects to, or is
moved to, another node finds its room there. It keeps rooms, users and streams, answers
the room requests and pushes the notifications to the other members. When the service
also runs a media component, the offers of publishStream and subscribeStream
(options.sdpOffer) go to it with their stream id, so that it relays the publisher's
media to the subscribers, and its answers come back as "sdpAnswer". Scripted ws/rules
still come first, so tests can break it on purpose; room/* commands (room_commands.py)
read the model, change it behind the clients' backs, push, drop, stall and move rooms.
"""
import asyncio
import logging
import time
import uuid

from .signalling import SignallingServer, notification

log = logging.getLogger("service.room")

kAnswerSdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=room\r\nt=0 0\r\n"
kErrorNotJoined = {"code": 771, "message": "user not in room"}
kErrorNoStream = {"code": 404, "message": "stream not found"}
kErrorBadParams = {"code": 400, "message": "roomId and userId required"}
kMediaRefusedCode = 502  # the media component could not answer the forwarded offer
# Messages kept for a member between links (a drop, a node change), at most.
kPendingMax = 256

# Members of a publish options object that become the stream's announced parameters.
kStreamParamKeys = ("audio", "video", "audio_enable", "video_enable", "width", "height",
                    "simulcast", "doLoopback")


def _now_ms():
    return int(time.time() * 1000)


class User:
    def __init__(self, user_id, info=None):
        self.id = user_id
        self.info = info if info is not None else {}
        self.streams = {}  # stream id -> params, in publish order
        self.link = None  # (server, conn) of its signalling connection; None for scripted users
        self.session = None
        # Media-server sessions that answered this user's offers: stream id -> session id.
        self.published = {}
        self.subscribed = {}
        # Between links (dropped, or told to change nodes) messages wait here for the
        # member's next syncRoom or joinRoom answer; the room's state comes with that.
        self.moving = False
        self.pending = []

    def body(self, room_id):
        return {"roomId": room_id, "userId": self.id, "info": self.info,
                "streams": [{"streamId": sid, "params": p} for sid, p in self.streams.items()]}


class Room:
    def __init__(self, room_id, creator, is_big, silence):
        self.id = room_id
        self.creator = creator
        self.is_big = is_big
        self.silence = silence
        self.call_id = "call-" + uuid.uuid4().hex[:12]
        self.startup = _now_ms()
        self.users = {}  # user id -> User

    def stream_ids(self):
        return [sid for u in self.users.values() for sid in u.streams]

    def describe(self):
        return {"roomId": self.id, "callId": self.call_id, "creator": self.creator,
                "isBig": self.is_big,
                "users": {uid: {"info": u.info, "streams": u.streams, "session": u.session,
                                "connected": self.linked(u) is not None,
                                "media": {"publish": dict(u.published),
                                          "subscribe": dict(u.subscribed)},
                                "node": u.link[0].name if u.link else None,
                                "conn": u.link[1].id if u.link else None}
                          for uid, u in self.users.items()}}

    @staticmethod
    def linked(user):
        if user.link is None or not user.link[1].is_open:
            return None
        return user.link


class RoomService:
    """The model shared by every room node of one service."""

    def __init__(self):
        self.rooms = {}
        self.stalled = set()  # node names that answer nothing
        self.seq = 0

    # ---- helpers -----------------------------------------------------------------

    def room(self, room_id):
        room = self.rooms.get(room_id)
        if room is None:
            raise ValueError("no room %r" % room_id)
        return room

    def push_to(self, user, method, params):
        link = Room.linked(user)
        note = notification({"method": method, "params": params})
        if method == "sendMessage" and user.link is not None and (link is None or user.moving):
            # A member that had a link is only between links: its messages wait.
            if len(user.pending) < kPendingMax:
                user.pending.append(note)
            return False
        if link is None:
            return False
        link[1].send_json(note)
        return True

    def flush_pending(self, conn, params):
        """After a member's syncRoom or joinRoom answer: what waited for it, in order."""
        room, user = self._member(params)
        if user is None or user.link is None or user.link[1] is not conn:
            return
        user.moving = False
        notes, user.pending = user.pending, []
        for note in notes:
            conn.send_json(note)

    @staticmethod
    def media_server(server):
        """The service's media component (the first one started), or None."""
        service = getattr(server, "service", None)
        for other in (service.servers.values() if service is not None else ()):
            if getattr(other, "family", None) == "media":
                return other
        return None

    async def media_answer(self, server, options, stream_id, role):
        """(answer, media session id, error) for the offer in a stream request's options.

        With a media component running and an "sdpOffer" in the options, the offer goes
        to it, for that stream ("role" publish or subscribe), and its answer comes back;
        otherwise the fixed placeholder answer.
        """
        media = self.media_server(server)
        offer = options.get("sdpOffer")
        if media is None or not isinstance(offer, str) or not offer:
            return kAnswerSdp, None, None
        try:
            session, text, _ = await media.answer(offer, "media", stream=stream_id or None,
                                                  role=role if stream_id else None)
        except Exception as e:  # aiortc refuses the offer
            why = str(e) or type(e).__name__
            log.warning("media server refused a forwarded offer: %s", why)
            return None, None, {"code": kMediaRefusedCode,
                                "message": "media server refused the offer: %s" % why}
        return text, session.id, None

    def close_media(self, server, sid):
        """Closes a media session the room opened (in the background; gone is fine)."""
        media = self.media_server(server)
        session = media.sessions.get(sid) if media is not None and sid else None
        if session is not None:
            asyncio.ensure_future(session.close())

    def push_others(self, room, sender_id, method, params):
        return [u.id for u in room.users.values()
                if u.id != sender_id and self.push_to(u, method, params)]

    def join_result(self, room, user, session):
        others = [u.body(room.id) for u in room.users.values() if u.id != user.id]
        now = _now_ms()
        return {"sessionId": session, "value": others,
                "raw": {"callId": room.call_id, "streams": room.stream_ids()},
                "rejoin": False, "silence": room.silence, "total": len(room.users),
                "pagesize": 100, "index": 0, "isBig": room.is_big, "startup": room.startup,
                "duration": now - room.startup, "lasttime": now, "creator": room.creator}

    # ---- requests ----------------------------------------------------------------

    async def handle(self, server, conn, msg):
        if server.name in self.stalled:
            return True  # swallowed: a node that has gone silent
        method = msg.get("method")
        fn = getattr(self, "on_" + method, None) if isinstance(method, str) else None
        if fn is None or "id" not in msg:
            return False
        params = msg.get("params")
        if not isinstance(params, dict):
            params = {}
        outcome = fn(server, conn, params)
        if asyncio.iscoroutine(outcome):
            outcome = await outcome
        result, error = outcome
        answer = {"jsonrpc": "2.0", "id": msg["id"]}
        if error is not None:
            answer["error"] = error
        else:
            answer["result"] = result
        conn.send_json(answer)
        if method in ("joinRoom", "syncRoom") and error is None:
            self.flush_pending(conn, params)
        return True

    def _member(self, params):
        room = self.rooms.get(params.get("roomId"))
        user = room.users.get(params.get("userId")) if room else None
        return room, user

    def _enter(self, server, conn, params, sync):
        room_id, user_id = params.get("roomId"), params.get("userId")
        if not room_id or not user_id:
            return None, kErrorBadParams
        room = self.rooms.get(room_id)
        if room is None:
            room = Room(room_id, user_id, int(params.get("isBig", 0) or 0),
                        bool(params.get("silence", False)))
            self.rooms[room_id] = room
        info = params.get("info") if isinstance(params.get("info"), dict) else {}
        user = room.users.get(user_id)
        fresh = user is None
        if fresh:
            user = User(user_id, info)
            room.users[user_id] = user
        else:
            old = Room.linked(user)
            if old is not None and old[1] is not conn and not sync:
                # The same user joined from elsewhere: the old link is told so.
                old[1].send_json(notification({"method": "userRejoined", "params": {
                    "userId": user_id, "info": info}}))
            if not sync:
                user.info = info
                user.streams = {}
                # A fresh join publishes and subscribes anew.
                for sid in list(user.published.values()) + list(user.subscribed.values()):
                    self.close_media(server, sid)
                user.published, user.subscribed = {}, {}
        user.link = (server, conn)
        user.session = "sess-" + uuid.uuid4().hex[:12]
        if fresh or not sync:
            self.push_others(room, user_id, "joinUser", user.body(room_id))
        return self.join_result(room, user, user.session), None

    def on_joinRoom(self, server, conn, params):
        return self._enter(server, conn, params, sync=False)

    def on_syncRoom(self, server, conn, params):
        return self._enter(server, conn, params, sync=True)

    def on_queryUser(self, server, conn, params):
        room, user = self._member(params)
        if user is None:
            return None, kErrorNotJoined
        ids = [i for i in params.get("queryId", []) if isinstance(i, str)]
        values = [room.users[i].body(room.id) for i in ids if i in room.users]
        return {"sessionId": user.session, "queryId": ids, "values": values}, None

    def on_sendMessage(self, server, conn, params):
        room, user = self._member(params)
        if user is None:
            return None, kErrorNotJoined
        self.seq += 1
        to = params.get("to", "")
        body = {"roomId": room.id, "userId": user.id, "msg": params.get("msg", ""), "to": to,
                "seq": self.seq}
        if to:
            target = room.users.get(to)
            if target is not None:
                self.push_to(target, "sendMessage", body)
        else:
            self.push_others(room, user.id, "sendMessage", body)
        return {}, None

    async def on_publishStream(self, server, conn, params):
        room, user = self._member(params)
        if user is None:
            return None, kErrorNotJoined
        stream_id = params.get("streamId", "")
        options = params.get("options") if isinstance(params.get("options"), dict) else {}
        answer, sid, error = await self.media_answer(server, options, stream_id, "publish")
        if error is not None:
            return None, error  # nothing published, nobody told
        room, user = self._member(params)
        if user is None:  # left or removed while the media server answered
            self.close_media(server, sid)
            return None, kErrorNotJoined
        stream = {k: options[k] for k in kStreamParamKeys if k in options}
        stream["ext"] = {"stereo": False, "streamType": "screen" if "screen-" in stream_id
                         else "camera", "streamRole": "camera"}
        user.streams[stream_id] = stream
        if sid is not None:
            self.close_media(server, user.published.get(stream_id))
            user.published[stream_id] = sid
        self.push_others(room, user.id, "publishStream", {
            "info": user.info, "userId": user.id, "roomId": room.id, "streamId": stream_id,
            "params": stream})
        result = {"sdpAnswer": answer, "streamId": stream_id}
        if sid is not None:
            result["mediaSession"] = sid
        return result, None

    def on_unpublishStream(self, server, conn, params):
        room, user = self._member(params)
        if user is None:
            return None, kErrorNotJoined
        stream_id = params.get("streamId", "")
        if user.streams.pop(stream_id, None) is None:
            return None, kErrorNoStream
        self.close_media(server, user.published.pop(stream_id, None))
        self.push_others(room, user.id, "unpublishStream", {
            "roomId": room.id, "userId": user.id, "streams": [stream_id]})
        return {}, None

    def _find_stream(self, room, stream_id):
        for u in room.users.values():
            if stream_id in u.streams:
                return u
        return None

    async def on_subscribeStream(self, server, conn, params):
        room, user = self._member(params)
        if user is None:
            return None, kErrorNotJoined
        stream_id = params.get("streamId", "")
        if self._find_stream(room, stream_id) is None:
            return None, kErrorNoStream
        options = params.get("options") if isinstance(params.get("options"), dict) else {}
        answer, sid, error = await self.media_answer(server, options, stream_id, "subscribe")
        if error is not None:
            return None, error
        room, user = self._member(params)
        if user is None:
            self.close_media(server, sid)
            return None, kErrorNotJoined
        result = {"sdpAnswer": answer, "streamId": stream_id}
        if sid is not None:
            self.close_media(server, user.subscribed.get(stream_id))
            user.subscribed[stream_id] = sid
            result["mediaSession"] = sid
        return result, None

    def on_unsubscribeStream(self, server, conn, params):
        room, user = self._member(params)
        if user is None:
            return None, kErrorNotJoined
        self.close_media(server, user.subscribed.pop(params.get("streamId", ""), None))
        return {}, None

    def on_controlStream(self, server, conn, params):
        room, user = self._member(params)
        if user is None:
            return None, kErrorNotJoined
        stream_id = params.get("streamId", "")
        stream = user.streams.get(stream_id)
        if stream is None:
            return None, kErrorNoStream
        if user.link is not None and user.link[1] is not conn:
            # Another member's control of what it receives of the stream:
            # the publisher's stream stays as it is and nobody is told.
            return {}, None
        options = params.get("options") if isinstance(params.get("options"), dict) else {}
        changed = {k: bool(options[k]) for k in ("audio_enable", "video_enable") if k in options}
        stream.update(changed)
        if changed:
            self.push_others(room, user.id, "streamUpdate", {
                "roomId": room.id, "userId": user.id, "streamId": stream_id, "params": changed})
        return {}, None

    def on_leaveRoom(self, server, conn, params):
        room, user = self._member(params)
        if user is None:
            return None, kErrorNotJoined
        self.remove_user(room, user.id, quiet=False)
        for sid in list(user.published.values()) + list(user.subscribed.values()):
            self.close_media(server, sid)
        return {}, None

    # ---- changes the tests make ----------------------------------------------------

    def remove_user(self, room, user_id, quiet):
        user = room.users.pop(user_id, None)
        if user is None:
            raise ValueError("no user %r in room %r" % (user_id, room.id))
        if not quiet:
            self.push_others(room, user_id, "leaveUser", {"roomId": room.id, "userId": user_id})
        return user


def _make_node(service, name, kind):
    if not hasattr(service, "rooms"):
        service.rooms = RoomService()
    server = SignallingServer(name, kind)
    model = service.rooms
    server.handlers.append(model.handle)
    return server


def _make_kcp_node(service, name, kind):
    """A room node over KCP (kcp_node): the same model, the same answers."""
    from .kcp_signalling import KcpSignallingServer
    if not hasattr(service, "rooms"):
        service.rooms = RoomService()
    server = KcpSignallingServer(name, kind)
    server.handlers.append(service.rooms.handle)
    return server


def register(app):
    app.register_component("room", _make_node)
    app.register_component("room-kcp", _make_kcp_node)
