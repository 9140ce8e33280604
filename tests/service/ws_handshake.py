"""The WebSocket upgrade (RFC 6455, section 4) as the server answers it, well or badly."""
import asyncio
import ssl

from . import http_head, wsframes

kHandshakeModes = ("normal", "split", "silent_tcp", "silent", "close", "refuse",
                   "bad_accept", "no_accept", "no_header_end")
kDefaultSplitDelayMs = 100


async def hold(conn):
    """Reads and discards until the client goes away: a server that never answers."""
    while await conn.reader.read(4096):
        pass


async def open_link(conn, rule, tls, events):
    """TLS, then the upgrade as the rule says; True when frames should be read next."""
    mode = rule.get("mode", "normal")
    if mode == "silent_tcp":
        await hold(conn)
        return False
    if tls is not None:
        try:
            await conn.writer.start_tls(tls)
        except (ssl.SSLError, ConnectionError, OSError) as e:
            # A client that refuses our certificate ends up here.
            events.add({"event": "tls_error", "conn": conn.id, "error": str(e)})
            return False
    head = await http_head.read_head(conn.reader)
    if head is None:
        return False
    req = http_head.parse_request_head(head)
    conn.request = req
    conn.state = "request"
    events.add({"event": "request", "conn": conn.id, "target": req["target"],
                     "path": req["path"], "query": req["query"], "params": req["params"],
                     "headers": req["headers"], "head": req["head"], "mode": mode})
    if rule.get("delay_ms"):
        await asyncio.sleep(float(rule["delay_ms"]) / 1000.0)
    if mode == "silent":
        await hold(conn)
        return False
    if mode == "close":
        conn.close()
        return False
    if mode == "refuse":
        status = int(rule.get("status", 403))
        reason = rule.get("reason", "Refused")
        await write_split(conn, ("HTTP/1.1 %d %s\r\nContent-Length: 0\r\n"
                                       "Connection: close\r\n\r\n" % (status, reason)).encode(), rule)
        conn.close()
        return False
    key = http_head.header(req["headers"], "Sec-WebSocket-Key")
    upgrade = http_head.header(req["headers"], "Upgrade", "")
    if not key or upgrade.lower() != "websocket":
        events.add({"event": "bad_upgrade", "conn": conn.id})
        conn.write(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        conn.close()
        return False
    accept = wsframes.accept_key(key + ("-wrong" if mode == "bad_accept" else ""))
    lines = ["HTTP/1.1 101 Switching Protocols", "Upgrade: websocket", "Connection: Upgrade"]
    if mode != "no_accept":
        lines.append("Sec-WebSocket-Accept: " + accept)
    for name, value in (rule.get("headers") or {}).items():
        lines.append("%s: %s" % (name, value))
    data = ("\r\n".join(lines) + "\r\n").encode()
    if mode != "no_header_end":
        data += b"\r\n"
    if "first_message" in rule:
        data += wsframes.encode(wsframes.OP_TEXT, rule["first_message"])
    await write_split(conn, data, rule)
    conn.state = "open" if mode in ("normal", "split") else "handshake_failed"
    events.add({"event": "open" if conn.state == "open" else "handshake_sent",
                     "conn": conn.id, "mode": mode})
    # A client that wrongly accepts a broken answer shows up in the message record.
    return True


async def write_split(conn, data, rule):
    split_at = rule.get("split_at")
    if split_at is None and rule.get("mode") == "split":
        split_at = "half"
    if split_at is None:
        conn.write(data)
        await conn.writer.drain()
        return
    cut = len(data) // 2 if split_at == "half" else max(0, min(len(data), int(split_at)))
    delay = float(rule.get("split_delay_ms", kDefaultSplitDelayMs)) / 1000.0
    conn.write(data[:cut])
    await conn.writer.drain()
    await asyncio.sleep(delay)
    conn.write(data[cut:])
    await conn.writer.drain()
