// Feeds a stream of RTP packets cut from the input (2-byte length, then the
// bytes) to a ULPFEC receiver as RED packets of its stream, and checks that
// everything it hands out is an RTP packet of that stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/ulpfec_receiver.h"

namespace {

constexpr uint32_t kSsrc = 0x01020304;
constexpr int kRedPt = 120;
constexpr int kUlpfecPt = 121;

class Checker : public webrtc::RecoveredPacketReceiver {
 public:
  void OnRecoveredPacket(const uint8_t* packet, size_t length) override {
    webrtc::RtpPacket parsed;
    if (!parsed.Parse(packet, length) || parsed.Ssrc() != kSsrc)
      abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webrtc;
  Checker checker;
  UlpfecReceiver receiver(kSsrc, kRedPt, kUlpfecPt, &checker);
  size_t offset = 0;
  for (int i = 0; i < 200 && size - offset >= 2; ++i) {
    size_t length = static_cast<size_t>(data[offset] << 8 | data[offset + 1]) % 1501;
    offset += 2;
    if (length > size - offset)
      length = size - offset;
    std::vector<uint8_t> bytes(data + offset, data + offset + length);
    offset += length;
    if (bytes.size() < 12)
      continue;
    bytes[0] = static_cast<uint8_t>(0x80 | (bytes[0] & 0x3F));
    bytes[1] = static_cast<uint8_t>((bytes[1] & 0x80) | kRedPt);
    bytes[8] = 0x01;
    bytes[9] = 0x02;
    bytes[10] = 0x03;
    bytes[11] = 0x04;
    RtpPacketReceived packet;
    if (packet.Parse(bytes.data(), bytes.size()))
      receiver.AddReceivedRedPacket(packet);
  }
  return 0;
}
