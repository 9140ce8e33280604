#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_TRANSPORT_FEEDBACK_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_TRANSPORT_FEEDBACK_H_

#include <cstdint>
#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/feedback_packet.h"

namespace webrtc {
namespace rtcp {

// Transport-wide congestion control feedback
// (draft-holmer-rmcat-transport-wide-cc-extensions-01): RTPFB, FMT 15.
//   |      base sequence number     |      packet status count      |
//   |                 reference time                | fb pkt. count |
//   |          packet chunk         |         packet chunk          |
//   :                               :                               :
//   |         packet chunk          |  recv delta   |  recv delta   |
//   :                                                               :
// Chunks give one status per packet (not received, small delta, large or
// negative delta); each received packet then has a 1- or 2-byte delta in
// 250 us units from the one before, the first from the reference time
// (24 bits signed, 64 ms units).
class TransportFeedback : public FeedbackPacket {
 public:
  static constexpr uint8_t kFeedbackMessageType = 15;
  static constexpr int64_t kDeltaScaleFactorUs = 250;
  static constexpr int64_t kBaseScaleFactorUs = 64000;
  static constexpr size_t kMaxReportedPackets = 0xFFFF;

  struct ReceivedPacket {
    uint16_t sequence_number;
    int16_t delta_ticks;
    int64_t delta_us() const { return delta_ticks * kDeltaScaleFactorUs; }
  };

  // Statuses are read only up to the packet status count; missing chunks
  // or deltas make the packet invalid.
  bool Parse(const CommonHeader& packet);

  // Starts a report; the reference time is `ref_timestamp_us` rounded down
  // to 64 ms.
  void SetBase(uint16_t base_sequence, int64_t ref_timestamp_us);
  void SetFeedbackSequenceNumber(uint8_t feedback_sequence) { feedback_sequence_ = feedback_sequence; }
  // Packets must come in increasing sequence order (with wrap). False, and
  // nothing added, for a packet out of order, too far from the base, or
  // too far in time from the previous one.
  bool AddReceivedPacket(uint16_t sequence_number, int64_t timestamp_us);

  uint16_t GetBaseSequence() const { return base_sequence_; }
  int64_t GetBaseTimeUs() const;
  uint8_t GetFeedbackSequenceNumber() const { return feedback_sequence_; }
  // Packets reported on, received or not.
  size_t GetPacketStatusCount() const { return status_count_; }
  const std::vector<ReceivedPacket>& GetReceivedPackets() const { return received_packets_; }
  // Arrival times of the received packets, from the base time.
  std::vector<int64_t> GetReceiveTimesUs() const;

  size_t BlockLength() const override;
  void Serialize(std::vector<uint8_t>* out) const override;

 private:
  enum Symbol : uint8_t { kNotReceived = 0, kSmallDelta = 1, kLargeDelta = 2, kReserved = 3 };
  static constexpr size_t kFixedFieldsLength = 8;

  std::vector<uint16_t> EncodeChunks() const;
  size_t DeltaBytes() const;

  uint16_t base_sequence_ = 0;
  int32_t reference_time_ = 0;  // 64 ms units, 24 bits signed
  uint8_t feedback_sequence_ = 0;
  size_t status_count_ = 0;
  std::vector<uint8_t> symbols_;
  std::vector<ReceivedPacket> received_packets_;
  int64_t last_timestamp_us_ = 0;
};

}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_TRANSPORT_FEEDBACK_H_
