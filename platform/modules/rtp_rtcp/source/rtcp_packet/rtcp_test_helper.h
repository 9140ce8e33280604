#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_RTCP_TEST_HELPER_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_RTCP_TEST_HELPER_H_

#include <cstdint>
#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"

namespace webrtc {
namespace rtcp {
namespace test {

using Bytes = std::vector<uint8_t>;

// Parses `bytes` as exactly one RTCP packet of type Packet.
template <typename Packet>
bool ParseSinglePacket(const Bytes& bytes, Packet* packet) {
  CommonHeader header;
  if (!header.Parse(bytes.data(), bytes.size()) || header.packet_size() != bytes.size())
    return false;
  return packet->Parse(header);
}

// `bytes` shortened to `words` 32-bit words, with the length field and the
// padding bit made to agree: a packet whose header is fine and whose body
// is cut.
inline Bytes Truncated(const Bytes& bytes, size_t words) {
  Bytes out(bytes.begin(), bytes.begin() + 4 * words);
  out[0] &= ~0x20;
  out[2] = static_cast<uint8_t>((words - 1) >> 8);
  out[3] = static_cast<uint8_t>(words - 1);
  return out;
}

}  // namespace test
}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_RTCP_TEST_HELPER_H_
