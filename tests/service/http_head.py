"""Reading and parsing an HTTP/1.1 request head (request line and header fields)."""
import asyncio
import urllib.parse

# A head longer than this is refused; no client of ours sends one.
kMaxHead = 64 * 1024


class HeadError(Exception):
    pass


async def read_head(reader):
    """Returns the head bytes including the blank line, or None at a clean end of stream."""
    try:
        return await reader.readuntil(b"\r\n\r\n")
    except asyncio.IncompleteReadError as e:
        if not e.partial:
            return None
        raise HeadError("stream ended inside the head")
    except asyncio.LimitOverrunError:
        raise HeadError("head longer than %d bytes" % kMaxHead)


def parse_request_head(data):
    """Returns a dict: method, target, path, query, version, headers (list of [name, value])."""
    text = data.decode("latin-1")
    lines = text.split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) != 3:
        raise HeadError("bad request line %r" % lines[0])
    method, target, version = parts
    headers = []
    for line in lines[1:]:
        if not line:
            continue
        name, sep, value = line.partition(":")
        if not sep:
            raise HeadError("bad header line %r" % line)
        headers.append([name, value.strip(" \t")])
    path, _, query = target.partition("?")
    return {
        "method": method,
        "target": target,
        "path": path,
        "query": query,
        "params": dict(urllib.parse.parse_qsl(query, keep_blank_values=True)),
        "version": version,
        "headers": headers,
        "head": text,
    }


def header(headers, name, default=None):
    """The first value of a header, matched without regard to case."""
    lname = name.lower()
    for n, v in headers:
        if n.lower() == lname:
            return v
    return default
