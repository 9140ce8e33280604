// Reads arbitrary bytes as the body of a transport-wide feedback packet;
// what parses must build to bytes that parse identically.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webrtc::rtcp;
  if (size > 4 * 0xFFFF)
    return 0;
  // Wrap the bytes in a header of the right type and length.
  std::vector<uint8_t> packet = {0x8F, 0xCD, 0, 0};
  packet.insert(packet.end(), data, data + size);
  packet.resize((packet.size() + 3) / 4 * 4, 0);
  size_t words = packet.size() / 4 - 1;
  packet[2] = static_cast<uint8_t>(words >> 8);
  packet[3] = static_cast<uint8_t>(words);
  CommonHeader header;
  if (!header.Parse(packet.data(), packet.size()))
    return 0;
  TransportFeedback feedback;
  if (!feedback.Parse(header))
    return 0;
  std::vector<uint8_t> built = feedback.Build();
  TransportFeedback again;
  if (!header.Parse(built.data(), built.size()) || !again.Parse(header) ||
      again.GetPacketStatusCount() != feedback.GetPacketStatusCount() ||
      again.GetReceiveTimesUs() != feedback.GetReceiveTimesUs())
    __builtin_trap();
  return 0;
}
