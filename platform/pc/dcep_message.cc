#include "pc/dcep_message.h"

namespace webrtc {

namespace {

constexpr uint8_t kOpenType = 0x03;
constexpr uint8_t kAckType = 0x02;
constexpr size_t kOpenHeader = 12;

// Channel types: the high bit means unordered.
constexpr uint8_t kReliable = 0x00;
constexpr uint8_t kPartialRexmit = 0x01;
constexpr uint8_t kPartialTimed = 0x02;
constexpr uint8_t kUnorderedBit = 0x80;

void Put16(std::string* s, uint16_t v) {
  s->push_back(static_cast<char>(v >> 8));
  s->push_back(static_cast<char>(v));
}
void Put32(std::string* s, uint32_t v) {
  Put16(s, static_cast<uint16_t>(v >> 16));
  Put16(s, static_cast<uint16_t>(v));
}
uint16_t Get16(const std::string& s, size_t p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[p]) << 8 | static_cast<uint8_t>(s[p + 1]));
}
uint32_t Get32(const std::string& s, size_t p) {
  return static_cast<uint32_t>(Get16(s, p)) << 16 | Get16(s, p + 2);
}

}  // namespace

std::string WriteDcepOpen(const DcepOpenMessage& open) {
  uint8_t type = kReliable;
  uint32_t param = 0;
  if (open.max_retransmits) {
    type = kPartialRexmit;
    param = static_cast<uint32_t>(*open.max_retransmits);
  } else if (open.max_retransmit_time) {
    type = kPartialTimed;
    param = static_cast<uint32_t>(*open.max_retransmit_time);
  }
  if (!open.ordered) type |= kUnorderedBit;
  std::string out;
  out.push_back(static_cast<char>(kOpenType));
  out.push_back(static_cast<char>(type));
  Put16(&out, open.priority);
  Put32(&out, param);
  Put16(&out, static_cast<uint16_t>(open.label.size()));
  Put16(&out, static_cast<uint16_t>(open.protocol.size()));
  out += open.label;
  out += open.protocol;
  return out;
}

bool ParseDcepOpen(const std::string& bytes, DcepOpenMessage* out) {
  if (bytes.size() < kOpenHeader || static_cast<uint8_t>(bytes[0]) != kOpenType) return false;
  uint8_t type = static_cast<uint8_t>(bytes[1]);
  uint8_t kind = type & ~kUnorderedBit;
  if (kind != kReliable && kind != kPartialRexmit && kind != kPartialTimed) return false;
  uint32_t param = Get32(bytes, 4);
  size_t label_len = Get16(bytes, 8);
  size_t protocol_len = Get16(bytes, 10);
  if (kOpenHeader + label_len + protocol_len != bytes.size()) return false;
  if (kind != kReliable && param > 0x7FFFFFFF) return false;
  DcepOpenMessage open;
  open.ordered = !(type & kUnorderedBit);
  if (kind == kPartialRexmit) open.max_retransmits = static_cast<int>(param);
  if (kind == kPartialTimed) open.max_retransmit_time = static_cast<int>(param);
  open.priority = Get16(bytes, 2);
  open.label = bytes.substr(kOpenHeader, label_len);
  open.protocol = bytes.substr(kOpenHeader + label_len, protocol_len);
  *out = open;
  return true;
}

std::string WriteDcepAck() { return std::string(1, static_cast<char>(kAckType)); }

bool IsDcepAck(const std::string& bytes) {
  return bytes.size() == 1 && static_cast<uint8_t>(bytes[0]) == kAckType;
}

bool IsDcepOpen(const std::string& bytes) {
  return !bytes.empty() && static_cast<uint8_t>(bytes[0]) == kOpenType;
}

}  // namespace webrtc
