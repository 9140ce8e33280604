"""Control commands of the room service ("room/..."). See README.md."""
from . import app, listen, room_service
from .control import command

room_service.register(app)


def _model(service):
    model = getattr(service, "rooms", None)
    if model is None:
        raise ValueError("no room component running")
    return model


def _room_node(service, name):
    server = service.servers.get(name)
    if server is None or getattr(server, "kind", None) not in ("room", "room-kcp"):
        raise ValueError("no room node named %r" % name)
    return server


def _node_url(service, name, path="/"):
    """A WebSocket node's URL; "" for a KCP node (see _node_kcp_url)."""
    server = _room_node(service, name)
    if server.kind == "room-kcp":
        return ""
    return "ws://%s:%d%s" % (listen.host(), server.port, path)


def _node_kcp_url(service, name):
    server = _room_node(service, name)
    return "kcp://%s:%d" % (listen.host(), server.port) if server.kind == "room-kcp" else ""


@command("room/state")
async def state(service, body):
    model = _model(service)
    if "room" in body:
        return {"room": model.room(body["room"]).describe()}
    return {"rooms": {rid: r.describe() for rid, r in model.rooms.items()},
            "stalled": sorted(model.stalled)}


@command("room/add_user")
async def add_user(service, body):
    """A user without a link; pushes joinUser (and publishStream per stream) unless quiet."""
    model = _model(service)
    room = model.room(body["room"])
    uid = body["user"]
    if uid in room.users:
        raise ValueError("user %r already in room" % uid)
    user = room_service.User(uid, body.get("info", {}))
    room.users[uid] = user
    for sid, params in (body.get("streams") or {}).items():
        user.streams[sid] = params
    quiet = bool(body.get("quiet", False))
    told = [] if quiet else model.push_others(room, uid, "joinUser", user.body(room.id))
    return {"told": told}


@command("room/remove_user")
async def remove_user(service, body):
    model = _model(service)
    room = model.room(body["room"])
    model.remove_user(room, body["user"], bool(body.get("quiet", False)))
    return {}


@command("room/add_stream")
async def add_stream(service, body):
    model = _model(service)
    room = model.room(body["room"])
    user = room.users.get(body["user"])
    if user is None:
        raise ValueError("no user %r" % body["user"])
    params = body.get("params", {})
    user.streams[body["stream"]] = params
    told = []
    if not body.get("quiet", False):
        told = model.push_others(room, user.id, "publishStream", {
            "info": user.info, "userId": user.id, "roomId": room.id,
            "streamId": body["stream"], "params": params})
    return {"told": told}


@command("room/remove_stream")
async def remove_stream(service, body):
    model = _model(service)
    room = model.room(body["room"])
    user = room.users.get(body["user"])
    if user is None or user.streams.pop(body["stream"], None) is None:
        raise ValueError("no stream %r of user %r" % (body["stream"], body["user"]))
    told = []
    if not body.get("quiet", False):
        told = model.push_others(room, user.id, "unpublishStream", {
            "roomId": room.id, "userId": user.id, "streams": [body["stream"]]})
    return {"told": told}


@command("room/push")
async def push(service, body):
    """Sends a notification ("method", "params") to one member ("user") or all."""
    model = _model(service)
    room = model.room(body["room"])
    users = [room.users[body["user"]]] if "user" in body else list(room.users.values())
    params = body.get("params", {})
    return {"told": [u.id for u in users if model.push_to(u, body["method"], params)]}


@command("room/evict")
async def evict(service, body):
    model = _model(service)
    room = model.room(body["room"])
    uid = body["user"]
    if uid not in room.users:
        raise ValueError("no user %r" % uid)
    told = [u.id for u in list(room.users.values())
            if model.push_to(u, "evicted", {"roomId": room.id, "userId": uid})]
    model.remove_user(room, uid, quiet=True)
    return {"told": told}


@command("room/close")
async def close(service, body):
    model = _model(service)
    room = model.room(body["room"])
    told = [u.id for u in room.users.values()
            if model.push_to(u, "roomClosed", {"roomId": room.id,
                                               "reason": body.get("reason", "closed")})]
    del model.rooms[room.id]
    return {"told": told}


@command("room/drop")
async def drop(service, body):
    """Drops the links of one member ("user") or of every member ("how": close/fin/reset)."""
    model = _model(service)
    room = model.room(body["room"])
    users = [room.users[body["user"]]] if "user" in body else list(room.users.values())
    dropped = []
    for u in users:
        link = room_service.Room.linked(u)
        if link is not None:
            link[1].drop(body.get("how", "reset"), int(body.get("code", 1000)))
            dropped.append(u.id)
    return {"dropped": dropped}


@command("room/stall")
async def stall(service, body):
    """A node ("node") that stops answering ("on", default true) or answers again."""
    model = _model(service)
    name = body["node"]
    _room_node(service, name)
    if body.get("on", True):
        model.stalled.add(name)
    else:
        model.stalled.discard(name)
    return {"stalled": sorted(model.stalled)}


@command("room/move")
async def move(service, body):
    """Tells every member (or "user") to change to the nodes named in "nodes"."""
    model = _model(service)
    room = model.room(body["room"])
    nodes = []
    for item in body["nodes"]:
        if isinstance(item, str):
            item = {"name": item}
        nodes.append({"location": item.get("location", item["name"]),
                      "delay": int(item.get("delay", 0)),
                      "url": _node_url(service, item["name"], item.get("path", "/")),
                      "kcpurl": item.get("kcpurl", _node_kcp_url(service, item["name"]))})
    users = [room.users[body["user"]]] if "user" in body else list(room.users.values())
    told = [u.id for u in users
            if model.push_to(u, "changeSignalNode",
                             {"roomId": room.id, "userId": u.id, "nodes": nodes})]
    return {"told": told, "nodes": nodes}
