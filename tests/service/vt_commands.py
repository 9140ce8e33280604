"""Control commands of the VT endpoints ("vt/..."). See README.md."""
from . import app, filters, vt_service
from .control import command, wait_seconds

vt_service.register(app)


def _model(service):
    model = getattr(service, "vt", None)
    if model is None:
        raise ValueError("no vt component running")
    return model


@command("vt/config")
async def config(service, body):
    """Sets what every answer carries; the reply holds the whole setting."""
    return {"config": _model(service).set_config(body)}


@command("vt/answer")
async def answer(service, body):
    """How the next token requests are answered (first rule with uses left wins)."""
    model = _model(service)
    if "server" in body and body["server"] not in service.servers:
        raise ValueError("no server named %r" % body["server"])
    return {"rule": model.add_rule(body)}


@command("vt/answers")
async def answers(service, body):
    """Every token request answered so far: server, rule, fail, status, ut, body, request."""
    pred = filters.matching(body, ("server", "status", "fail"))
    return {"answers": _model(service).answers.select(pred, filters.since(body))}


@command("vt/wait")
async def wait(service, body):
    pred = filters.matching(body, ("server", "status", "fail"))
    reached, items = await _model(service).answers.wait(
        pred, filters.count(body), filters.since(body), wait_seconds(body))
    return {"reached": reached, "items": items}
