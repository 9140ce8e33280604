"""WebSocket frames (RFC 6455, section 5.2) as the server side writes and reads them.

      0                   1                   2                   3
     +-+-+-+-+-------+-+-------------+-------------------------------+
     |F|R|R|R| opcode|M| Payload len |    Extended payload length    |
     |I|S|S|S|  (4)  |A|     (7)     |             (16/64)           |
     |N|V|V|V|       |S|             |   (if payload len==126/127)   |
     +-+-+-+-+-------+-+-------------+-------------------------------+
     |  Masking-key (0 or 4 bytes)   |          Payload Data         |
     +-------------------------------+-------------------------------+
"""
import base64
import hashlib
import struct

kGuid = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

OP_CONT = 0
OP_TEXT = 1
OP_BINARY = 2
OP_CLOSE = 8
OP_PING = 9
OP_PONG = 10

# A client frame longer than this closes the link (1009) instead of being buffered.
kMaxPayload = 16 * 1024 * 1024


class FrameError(Exception):
    pass


def accept_key(client_key):
    """The Sec-WebSocket-Accept value for a Sec-WebSocket-Key value (text in, text out)."""
    digest = hashlib.sha1(client_key.encode("latin-1") + kGuid).digest()
    return base64.b64encode(digest).decode("ascii")


def encode(opcode, payload, fin=True, mask_key=None):
    """One frame; the server does not mask unless a key is given (for malformed-frame tests)."""
    if isinstance(payload, str):
        payload = payload.encode("utf-8")
    first = (0x80 if fin else 0) | (opcode & 0x0F)
    mask_bit = 0x80 if mask_key is not None else 0
    n = len(payload)
    if n < 126:
        head = struct.pack("!BB", first, mask_bit | n)
    elif n < 65536:
        head = struct.pack("!BBH", first, mask_bit | 126, n)
    else:
        head = struct.pack("!BBQ", first, mask_bit | 127, n)
    if mask_key is None:
        return head + payload
    return head + mask_key + apply_mask(payload, mask_key)


def apply_mask(payload, key):
    """XORs the payload with the 4-byte key (masking and unmasking are the same)."""
    n = len(payload)
    if n == 0:
        return b""
    repeated = (bytes(key) * (n // 4 + 1))[:n]
    return (int.from_bytes(payload, "big") ^ int.from_bytes(repeated, "big")).to_bytes(n, "big")


def close_payload(code=None, reason=""):
    if code is None:
        return b""
    return struct.pack("!H", code) + reason.encode("utf-8")


class Frame:
    def __init__(self, fin, opcode, masked, payload):
        self.fin = fin
        self.opcode = opcode
        self.masked = masked
        self.payload = payload

    def close_code(self):
        if len(self.payload) >= 2:
            return struct.unpack("!H", self.payload[:2])[0]
        return None


async def read_frame(reader, max_payload=kMaxPayload):
    """Reads one frame; raises asyncio.IncompleteReadError at end of stream, FrameError on abuse."""
    b0, b1 = await reader.readexactly(2)
    fin = bool(b0 & 0x80)
    opcode = b0 & 0x0F
    masked = bool(b1 & 0x80)
    n = b1 & 0x7F
    if n == 126:
        (n,) = struct.unpack("!H", await reader.readexactly(2))
    elif n == 127:
        (n,) = struct.unpack("!Q", await reader.readexactly(8))
    if n > max_payload:
        raise FrameError("payload of %d bytes is past the cap" % n)
    key = await reader.readexactly(4) if masked else None
    payload = await reader.readexactly(n) if n else b""
    if key is not None:
        payload = apply_mask(payload, key)
    return Frame(fin, opcode, masked, payload)
