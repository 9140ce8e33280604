// Parses arbitrary bytes as a compound RTCP packet; every part that parses
// must build back to bytes that parse to the same part count.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/rtp_rtcp/source/rtcp_compound_parser.h"

namespace {

template <typename Packet>
void Rebuild(const std::vector<Packet>& packets, std::vector<uint8_t>* out) {
  for (const Packet& packet : packets) {
    size_t before = out->size();
    packet.Serialize(out);
    if (out->size() - before != packet.BlockLength())
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webrtc;
  RtcpParseResult result;
  if (!ParseRtcpCompound(data, size, &result))
    return 0;
  std::vector<uint8_t> rebuilt;
  Rebuild(result.sender_reports, &rebuilt);
  Rebuild(result.receiver_reports, &rebuilt);
  Rebuild(result.sdes, &rebuilt);
  Rebuild(result.byes, &rebuilt);
  Rebuild(result.nacks, &rebuilt);
  Rebuild(result.plis, &rebuilt);
  Rebuild(result.firs, &rebuilt);
  Rebuild(result.rembs, &rebuilt);
  Rebuild(result.transport_feedbacks, &rebuilt);
  if (rebuilt.empty())
    return 0;
  RtcpParseResult again;
  if (!ParseRtcpCompound(rebuilt.data(), rebuilt.size(), &again) ||
      again.parsed_packets() != result.parsed_packets() || again.malformed_packets != 0)
    __builtin_trap();
  return 0;
}
