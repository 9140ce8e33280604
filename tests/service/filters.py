"""Predicates over recorded items, built from the members of a control request."""

# Members of a request that select recorded items by equality when present.
kMessageKeys = ("method", "conn", "opcode", "id")
kEventKeys = ("event", "conn")
kRequestKeys = ("path", "method", "conn")


def matching(body, keys):
    wanted = {k: body[k] for k in keys if k in body}
    def pred(item):
        return all(item.get(k) == v for k, v in wanted.items())
    return pred


def since(body):
    value = body.get("since", 0)
    if not isinstance(value, int):
        raise ValueError("since must be an integer seq")
    return value


def count(body):
    value = body.get("count", 1)
    if not isinstance(value, int) or value < 0:
        raise ValueError("count must be an integer >= 0")
    return value
