#include "net/protocol/websocket/websocket_frame_codec.h"

#include <cstring>

#include "rtc_base/helpers.h"

namespace zelk {
namespace {

constexpr uint8_t kFinBit = 0x80;
constexpr uint8_t kMaskBit = 0x80;
constexpr uint8_t kOpcodeBits = 0x0F;
constexpr uint8_t kLengthBits = 0x7F;
constexpr uint8_t kLength16 = 126;
constexpr uint8_t kLength64 = 127;
constexpr size_t kMaxShortLength = 125;
constexpr size_t kMaxHeader = 14;  // 2 + 8 extended length + 4 key

uint64_t ReadBigEndian(const uint8_t* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

WebSocketFrameCodec::WebSocketFrameCodec(bool mask, WebSocketFrameReceiver* receiver,
                                         uint64_t max_payload)
    : mask_(mask), receiver_(receiver), max_payload_(max_payload) {}

std::unique_ptr<ByteBuffer> WebSocketFrameCodec::EncodeFrame(const char* payload, size_t length,
                                                             bool binary) const {
  return Encode(kFinBit | (binary ? kOpBinary : kOpText), payload, length);
}

std::unique_ptr<ByteBuffer> WebSocketFrameCodec::EncodeControlFrame(int opcode,
                                                                    const char* payload,
                                                                    size_t length) const {
  return Encode(kFinBit | (static_cast<uint8_t>(opcode) & kOpcodeBits), payload, length);
}

std::unique_ptr<ByteBuffer> WebSocketFrameCodec::Encode(uint8_t first_byte, const char* payload,
                                                        size_t length) const {
  auto frame = std::make_unique<ByteBuffer>(nullptr, length + kMaxHeader);
  frame->WriteUInt8(first_byte);
  uint8_t mask_bit = mask_ ? kMaskBit : 0;
  if (length <= kMaxShortLength) {
    frame->WriteUInt8(mask_bit | static_cast<uint8_t>(length));
  } else if (length < 65536) {
    frame->WriteUInt8(mask_bit | kLength16);
    frame->WriteUInt16(static_cast<uint16_t>(length));
  } else {
    frame->WriteUInt8(mask_bit | kLength64);
    frame->WriteUInt64(static_cast<uint64_t>(length));
  }
  if (!mask_) {
    frame->WriteBytes(payload, length);
    return frame;
  }
  uint32_t key_value = rtc::CreateRandomId();
  uint8_t key[4];
  memcpy(key, &key_value, sizeof(key));
  frame->WriteBytes(reinterpret_cast<const char*>(key), sizeof(key));
  char* out = frame->ReserveWriteBuffer(length);
  for (size_t i = 0; i < length; ++i) {
    out[i] = static_cast<char>(static_cast<uint8_t>(payload[i]) ^ key[i % 4]);
  }
  return frame;
}

int WebSocketFrameCodec::DecodeFrames(const char* data, size_t length, size_t* consumed) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  size_t pos = 0;
  *consumed = 0;
  while (pos < length) {
    size_t left = length - pos;
    if (left < 2) return kDecodeIncomplete;
    uint8_t byte0 = bytes[pos];
    uint8_t byte1 = bytes[pos + 1];
    uint8_t code = byte1 & kLengthBits;
    size_t extended = code == kLength16 ? 2 : (code == kLength64 ? 8 : 0);
    bool masked = (byte1 & kMaskBit) != 0;
    size_t header = 2 + extended + (masked ? 4 : 0);
    if (left < header) return kDecodeIncomplete;

    uint64_t payload_length = extended ? ReadBigEndian(bytes + pos + 2, extended) : code;
    // Checked before waiting for the payload: a length past the cap (this
    // covers a 64-bit length with its top bit set) would never complete.
    if (payload_length > max_payload_) return kDecodeTooLarge;
    if (left - header < payload_length) return kDecodeIncomplete;

    size_t count = static_cast<size_t>(payload_length);
    const uint8_t* key = bytes + pos + 2 + extended;
    const char* raw = data + pos + header;
    std::string payload(raw, count);
    if (masked) {
      for (size_t i = 0; i < count; ++i) {
        payload[i] = static_cast<char>(static_cast<uint8_t>(payload[i]) ^ key[i % 4]);
      }
    }
    pos += header + count;
    *consumed = pos;

    int opcode = byte0 & kOpcodeBits;
    bool fin = (byte0 & kFinBit) != 0;
    if ((opcode == kOpText || opcode == kOpBinary) && !fin) return kDecodeFragmented;

    if (receiver_ == nullptr) continue;
    receiver_->OnFrameMessage(this, payload, opcode != kOpText);
    if (opcode == kOpPing) {
      receiver_->OnFrameControlAnswer(this, kOpPong, payload);
    } else if (opcode == kOpClose) {
      // Echo the status code; a payload too short to hold one gets a close
      // without a status rather than a read past its end.
      receiver_->OnFrameControlAnswer(this, kOpClose,
                                      payload.size() >= 2 ? payload.substr(0, 2) : std::string());
    }
  }
  return kDecodeOk;
}

}  // namespace zelk
