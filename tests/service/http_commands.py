"""Control commands of the HTTP endpoints ("http/..."). See README.md."""
from . import filters
from .control import command, wait_seconds
from .http_answer import stall_gate
from .http_endpoint import kReportPath


def _http(service, body):
    return service.pick(body, "http")


@command("http/rule")
async def rule(service, body):
    return {"rule": _http(service, body).add_rule(body)}


@command("http/conn")
async def conn(service, body):
    return {"rule": _http(service, body).add_conn_rule(body)}


@command("http/release")
async def release(service, body):
    """Ends the stalls that wait on gate "gate" (and any later one on it)."""
    gate = body.get("gate")
    if not isinstance(gate, str) or not gate:
        raise ValueError("gate must be a non-empty string")
    stall_gate(gate).set()
    return {}


@command("http/rules")
async def rules(service, body):
    server = _http(service, body)
    return {"rules": server.rules.describe(), "conn_rules": server.conn_rules.describe()}


@command("http/clear_rules")
async def clear_rules(service, body):
    server = _http(service, body)
    server.rules.clear()
    server.conn_rules.clear()
    return {}


@command("http/requests")
async def requests(service, body):
    server = _http(service, body)
    pred = filters.matching(body, filters.kRequestKeys)
    return {"requests": server.requests.select(pred, filters.since(body))}


@command("http/reports")
async def reports(service, body):
    """The queries the error reporter sent to the report path, oldest first."""
    server = _http(service, body)
    items = server.requests.select(lambda r: r["path"] == kReportPath, filters.since(body))
    return {"reports": [{"seq": r["seq"], "method": r["method"], "query": r["query"],
                         "params": r["params"], "conn": r["conn"]} for r in items]}


@command("http/events")
async def events(service, body):
    server = _http(service, body)
    pred = filters.matching(body, filters.kEventKeys)
    return {"events": server.events.select(pred, filters.since(body))}


@command("http/stats")
async def stats(service, body):
    return _http(service, body).stats()


@command("http/wait")
async def wait(service, body):
    """Waits for "count" requests (what "request") or events (what "event") that match."""
    server = _http(service, body)
    what = body.get("what", "request")
    if what == "request":
        journal, pred = server.requests, filters.matching(body, filters.kRequestKeys)
    elif what == "event":
        journal, pred = server.events, filters.matching(body, filters.kEventKeys)
    else:
        raise ValueError("what must be \"request\" or \"event\"")
    reached, items = await journal.wait(pred, filters.count(body), filters.since(body),
                                        wait_seconds(body))
    return {"reached": reached, "items": items}
