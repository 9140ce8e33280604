"""Control commands of the signalling servers ("ws/..."). See README.md."""
from . import filters
from .control import command, wait_seconds


def _ws(service, body):
    return service.pick(body, "ws")


@command("ws/rule")
async def rule(service, body):
    return {"rule": _ws(service, body).add_rule(body)}


@command("ws/rules")
async def rules(service, body):
    return {"rules": _ws(service, body).rules.describe()}


@command("ws/clear_rules")
async def clear_rules(service, body):
    server = _ws(service, body)
    server.rules.clear()
    server.handshakes.clear()
    return {}


@command("ws/handshake")
async def handshake(service, body):
    return {"rule": _ws(service, body).add_handshake(body)}


@command("ws/mode")
async def mode(service, body):
    server = _ws(service, body)
    if "echo" in body:
        server.echo = bool(body["echo"])
    if "record" in body:
        server.record = bool(body["record"])
    return {"echo": server.echo, "record": server.record}


@command("ws/push")
async def push(service, body):
    return {"conns": _ws(service, body).push(body)}


@command("ws/drop")
async def drop(service, body):
    return {"conns": _ws(service, body).drop(body)}


@command("ws/connections")
async def connections(service, body):
    server = _ws(service, body)
    return {"connections": [c.describe() for c in server.connections.values()]}


@command("ws/messages")
async def messages(service, body):
    server = _ws(service, body)
    pred = filters.matching(body, filters.kMessageKeys)
    return {"messages": server.messages.select(pred, filters.since(body))}


@command("ws/events")
async def events(service, body):
    server = _ws(service, body)
    pred = filters.matching(body, filters.kEventKeys)
    return {"events": server.events.select(pred, filters.since(body))}


@command("ws/wait")
async def wait(service, body):
    """Waits for "count" messages (what "message") or events (what "event") that match."""
    server = _ws(service, body)
    what = body.get("what", "message")
    if what == "message":
        journal, pred = server.messages, filters.matching(body, filters.kMessageKeys)
    elif what == "event":
        journal, pred = server.events, filters.matching(body, filters.kEventKeys)
    else:
        raise ValueError("what must be \"message\" or \"event\"")
    reached, items = await journal.wait(pred, filters.count(body), filters.since(body),
                                        wait_seconds(body))
    return {"reached": reached, "items": items}
