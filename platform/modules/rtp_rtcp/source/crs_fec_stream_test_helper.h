#ifndef MODULES_RTP_RTCP_SOURCE_CRS_FEC_STREAM_TEST_HELPER_H_
#define MODULES_RTP_RTCP_SOURCE_CRS_FEC_STREAM_TEST_HELPER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "modules/rtp_rtcp/include/recovered_packet_receiver.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "modules/rtp_rtcp/source/rtp_packet_to_send.h"

namespace webrtc {
namespace crs_fec_test {

constexpr uint32_t kMediaSsrc = 0x11223344;
constexpr uint32_t kFecSsrc = 0x55667788;
constexpr int kFecPayloadType = 49;

// A media packet of `size` bytes in all, its payload seeded by the sequence
// number so that every packet differs.
inline std::unique_ptr<RtpPacketToSend> MakeMediaPacket(
    uint16_t seq_num, size_t size, bool marker,
    RtpPacketMediaType type = RtpPacketMediaType::kVideo,
    const RtpHeaderExtensionMap* extensions = nullptr, uint32_t ssrc = kMediaSsrc) {
  auto packet = std::make_unique<RtpPacketToSend>(extensions, size + 64);
  packet->SetPayloadType(type == RtpPacketMediaType::kAudio ? 111 : 96);
  packet->SetSequenceNumber(seq_num);
  packet->SetTimestamp(3000u * seq_num);
  packet->SetSsrc(ssrc);
  packet->SetMarker(marker);
  packet->set_packet_type(type);
  return packet;
}

// Fills the payload so that the packet has `size` bytes in all.
inline void FillPayload(RtpPacketToSend* packet, size_t size) {
  const size_t payload_size = size > packet->headers_size() ? size - packet->headers_size() : 0;
  uint8_t* payload = packet->AllocatePayload(payload_size);
  std::mt19937 random(packet->SequenceNumber() * 7919u + 17u);
  for (size_t i = 0; i < payload_size; ++i)
    payload[i] = static_cast<uint8_t>(random());
}

inline std::unique_ptr<RtpPacketToSend> MakeFullMediaPacket(
    uint16_t seq_num, size_t size, bool marker,
    RtpPacketMediaType type = RtpPacketMediaType::kVideo, uint32_t ssrc = kMediaSsrc) {
  auto packet = MakeMediaPacket(seq_num, size, marker, type, nullptr, ssrc);
  FillPayload(packet.get(), size);
  return packet;
}

inline RtpPacketReceived ToReceived(const RtpPacket& packet) {
  RtpPacketReceived received;
  received.Parse(packet.data(), packet.size());
  return received;
}

// Keeps every rebuilt packet as handed on.
class RecordingRecoveredPacketReceiver : public RecoveredPacketReceiver {
 public:
  void OnRecoveredPacket(const uint8_t* packet, size_t length) override {
    packets.emplace_back(packet, packet + length);
  }
  std::vector<std::vector<uint8_t>> packets;
};

}  // namespace crs_fec_test
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_CRS_FEC_STREAM_TEST_HELPER_H_
