#ifndef MODULES_RTP_RTCP_SOURCE_FORWARD_ERROR_CORRECTION_TEST_HELPER_H_
#define MODULES_RTP_RTCP_SOURCE_FORWARD_ERROR_CORRECTION_TEST_HELPER_H_

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "modules/rtp_rtcp/include/recovered_packet_receiver.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {
namespace fec_test {

// Media packets with seeded contents that differ in every field FEC
// carries: marker, payload type, timestamp, CSRCs, padding and length.
inline std::vector<std::unique_ptr<RtpPacketToSend>> MakeMediaPackets(size_t count,
                                                                      uint32_t ssrc,
                                                                      uint16_t first_seq,
                                                                      uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::vector<std::unique_ptr<RtpPacketToSend>> packets;
  for (size_t i = 0; i < count; ++i) {
    auto packet = std::make_unique<RtpPacketToSend>(nullptr);
    packet->SetSsrc(ssrc);
    packet->SetSequenceNumber(static_cast<uint16_t>(first_seq + i));
    packet->SetTimestamp(90000 + static_cast<uint32_t>(i / 3) * 3000);
    packet->SetPayloadType(static_cast<uint8_t>(96 + i % 3));
    packet->SetMarker(i % 3 == 2 || i + 1 == count);
    if (i % 4 == 1)
      packet->SetCsrcs({0x01020304u, static_cast<uint32_t>(i)});
    size_t size = 20 + rng() % 900;
    uint8_t* payload = packet->AllocatePayload(size);
    for (size_t b = 0; b < size; ++b)
      payload[b] = static_cast<uint8_t>(rng());
    if (i % 5 == 3)
      packet->SetPadding(1 + rng() % 20);
    packets.push_back(std::move(packet));
  }
  return packets;
}

// Keeps every packet handed to it.
class PacketCollector : public RecoveredPacketReceiver {
 public:
  void OnRecoveredPacket(const uint8_t* packet, size_t length) override {
    packets.emplace_back(packet, packet + length);
  }
  std::vector<std::vector<uint8_t>> packets;
};

}  // namespace fec_test
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_FORWARD_ERROR_CORRECTION_TEST_HELPER_H_
