// Feeds a stream of RTP packets cut from the input (2-byte length, then the
// bytes; the top bit of the length picks the FEC or the media SSRC) to a
// FlexFEC receiver, and checks that everything it rebuilds is an RTP packet
// of the protected stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "modules/rtp_rtcp/source/flexfec_receiver.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"

namespace {

constexpr uint32_t kMediaSsrc = 0x00001111;
constexpr uint32_t kFecSsrc = 0x00002222;

class Checker : public webrtc::RecoveredPacketReceiver {
 public:
  void OnRecoveredPacket(const uint8_t* packet, size_t length) override {
    webrtc::RtpPacket parsed;
    if (!parsed.Parse(packet, length) || parsed.Ssrc() != kMediaSsrc)
      abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webrtc;
  Checker checker;
  FlexfecReceiver receiver(kFecSsrc, kMediaSsrc, &checker);
  size_t offset = 0;
  for (int i = 0; i < 200 && size - offset >= 2; ++i) {
    const bool fec = (data[offset] & 0x80) != 0;
    size_t length = static_cast<size_t>((data[offset] & 0x7F) << 8 | data[offset + 1]) % 1501;
    offset += 2;
    if (length > size - offset)
      length = size - offset;
    std::vector<uint8_t> bytes(data + offset, data + offset + length);
    offset += length;
    if (bytes.size() < 12)
      continue;
    bytes[0] = static_cast<uint8_t>(0x80 | (bytes[0] & 0x3F));
    const uint32_t ssrc = fec ? kFecSsrc : kMediaSsrc;
    for (int b = 0; b < 4; ++b)
      bytes[8 + b] = static_cast<uint8_t>(ssrc >> (24 - 8 * b));
    RtpPacketReceived packet;
    if (packet.Parse(bytes.data(), bytes.size()))
      receiver.OnRtpPacket(packet);
  }
  return 0;
}
