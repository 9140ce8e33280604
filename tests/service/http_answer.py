"""Turning a scripted answer (a dict) into the bytes of an HTTP/1.1 response."""
import asyncio
import socket
import struct
import http
import json

# Statuses that carry no body, so no length is sent for them by default.
kNoBodyStatuses = (204, 304)


def reason_phrase(status):
    try:
        return http.HTTPStatus(status).phrase
    except ValueError:
        return "Status"


def header_pairs(headers):
    """Accepts {"Name": "value"} or [["Name", "value"], ...] (to repeat or order names)."""
    if headers is None:
        return []
    if isinstance(headers, dict):
        return [[str(k), str(v)] for k, v in headers.items()]
    return [[str(k), str(v)] for k, v in headers]


def has_header(pairs, name):
    return any(n.lower() == name.lower() for n, _ in pairs)


def client_keeps_alive(req):
    conn = ""
    for n, v in req["headers"]:
        if n.lower() == "connection":
            conn = v.lower()
    if req["version"] == "HTTP/1.0":
        return "keep-alive" in conn
    return "close" not in conn


def echo_body(req, body):
    return json.dumps({
        "method": req["method"], "path": req["path"], "query": req["query"],
        "headers": req["headers"], "body": body.decode("utf-8", "replace"),
    }).encode()


async def write_answer(writer, req, body_in, answer, subst):
    """Writes the response `answer` describes; returns whether the connection stays open.

    `subst` replaces placeholders such as {port:NAME} in texts of the answer.
    """
    if answer.get("delay_ms"):
        await asyncio.sleep(float(answer["delay_ms"]) / 1000.0)
    if "raw" in answer:
        writer.write(subst(answer["raw"]).encode("latin-1"))
        await writer.drain()
        return not answer.get("close_after", True)

    status = int(answer.get("status", 200))
    reason = answer.get("reason", reason_phrase(status))
    pairs = [[n, subst(v)] for n, v in header_pairs(answer.get("headers"))]
    if "location" in answer:
        pairs.append(["Location", subst(answer["location"])])
    if answer.get("echo"):
        body = echo_body(req, body_in)
        if not has_header(pairs, "Content-Type"):
            pairs.append(["Content-Type", "application/json"])
    elif "body_hex" in answer:
        body = bytes.fromhex(answer["body_hex"])
    elif "body_file" in answer:
        with open(answer["body_file"], "rb") as f:
            body = f.read()
    else:
        body = subst(answer.get("body", "")).encode("utf-8")
    mode = answer.get("body_mode", "none" if status in kNoBodyStatuses else "length")
    keep = bool(answer.get("keep_alive", client_keeps_alive(req)))
    if "content_length" in answer:
        # A length that does not match the body: the connection cannot be reused.
        pairs.append(["Content-Length", str(answer["content_length"])])
        keep = False
    elif mode == "length":
        pairs.append(["Content-Length", str(len(body))])
    elif mode == "chunked":
        pairs.append(["Transfer-Encoding", "chunked"])
    elif mode == "close":
        keep = False
    elif mode == "none":
        body = b""
    else:
        raise ValueError("unknown body_mode %r" % mode)
    if not keep and not has_header(pairs, "Connection"):
        pairs.append(["Connection", "close"])

    version = answer.get("version", "HTTP/1.1")
    head = "%s %d %s\r\n" % (version, status, reason)
    head += "".join("%s: %s\r\n" % (n, v) for n, v in pairs) + "\r\n"
    writer.write(head.encode("latin-1"))
    if req["method"] == "HEAD":
        body = b""
    if answer.get("body_delay_ms"):
        await writer.drain()
        await asyncio.sleep(float(answer["body_delay_ms"]) / 1000.0)
    if mode == "chunked" and "content_length" not in answer:
        await _write_chunks(writer, body, answer)
    elif "stall_after_bytes" in answer or "reset_after_bytes" in answer:
        if not await _write_interrupted(writer, body, answer):
            return False
    else:
        writer.write(body)
    await writer.drain()
    return keep and not answer.get("close_after", False)


_stall_gates = {}


def stall_gate(name):
    """The event a "stall_gate" stall waits for; `http/release` sets it."""
    if name not in _stall_gates:
        _stall_gates[name] = asyncio.Event()
    return _stall_gates[name]


async def _write_interrupted(writer, body, answer):
    """The body with a stall and/or a reset part-way; False when the connection went.

    `stall_after_bytes` bytes, then `stall_ms` of silence (0: for good) and the rest;
    `reset_after_bytes` bytes, then a TCP reset.
    """
    reset_at = answer.get("reset_after_bytes")
    stall_at = answer.get("stall_after_bytes")
    end = len(body) if reset_at is None else min(len(body), int(reset_at))
    sent = 0
    if stall_at is not None and int(stall_at) < end:
        writer.write(body[:int(stall_at)])
        await writer.drain()
        sent = int(stall_at)
        stall_ms = float(answer.get("stall_ms", 0))
        if stall_ms <= 0:
            # For good: until the client goes or the service stops.
            while not writer.is_closing():
                await asyncio.sleep(0.05)
            return False
        gate = answer.get("stall_gate")
        if gate is None:
            await asyncio.sleep(stall_ms / 1000.0)
        else:
            # Held until the test releases the gate, stall_ms at most: the bytes
            # before the stall may sit in socket buffers, so a timed stall can end
            # before the client has even read up to it.
            try:
                await asyncio.wait_for(stall_gate(gate).wait(), stall_ms / 1000.0)
            except asyncio.TimeoutError:
                pass
    writer.write(body[sent:end])
    await writer.drain()
    if reset_at is not None:
        sock = writer.get_extra_info("socket")
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        writer.transport.abort()
        return False
    return True


async def _write_chunks(writer, body, answer):
    size = int(answer.get("chunk_size", 0)) or max(1, len(body))
    delay = float(answer.get("chunk_delay_ms", 0)) / 1000.0
    for start in range(0, len(body), size):
        piece = body[start:start + size]
        writer.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
        if delay:
            await writer.drain()
            await asyncio.sleep(delay)
    writer.write(b"0\r\n\r\n")
