#ifndef MODULES_CONGESTION_CONTROLLER_TRANSPORT_FEEDBACK_ADAPTER_H_
#define MODULES_CONGESTION_CONTROLLER_TRANSPORT_FEEDBACK_ADAPTER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "modules/congestion_controller/include/network_types.h"
#include "modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"

namespace webrtc {

// Remembers each packet sent with a transport-wide sequence number (its
// size and send time) and turns a transport feedback into per-packet
// results: send info joined with the arrival time the receiver reported.
// Arrival times are put on the local clock at the first feedback and
// follow the receiver's reference time from then on.
class TransportFeedbackAdapter {
 public:
  // Sent packets are forgotten after this long without feedback.
  static constexpr int64_t kSendTimeHistoryWindowMs = 60000;
  // How far the receiver's reference time may drift from our clock.
  static constexpr int64_t kMaxClockDivergenceMs = 60000;

  TransportFeedbackAdapter() = default;

  void OnSentPacket(uint16_t transport_sequence_number, size_t size_bytes, int64_t send_time_ms);

  // Nothing when the feedback names no packet we know.
  std::optional<TransportPacketsFeedback> ProcessTransportFeedback(
      const rtcp::TransportFeedback& feedback, int64_t feedback_receive_time_ms);

  size_t data_in_flight_bytes() const { return in_flight_bytes_; }
  // Feedbacks reporting packets never sent or long forgotten.
  size_t unknown_packets() const { return unknown_packets_; }
  // Times the receiver's reference time was re-anchored to our clock.
  size_t clock_resets() const { return clock_resets_; }

 private:
  struct Record {
    SentPacketInfo info;
    bool acked = false;
  };
  int64_t Unwrap(uint16_t sequence_number, std::optional<uint16_t>* last,
                 int64_t* last_unwrapped) const;
  void PruneHistory(int64_t now_ms);

  std::map<int64_t, Record> history_;
  std::optional<uint16_t> last_sent_seq_;
  int64_t last_sent_unwrapped_ = 0;
  size_t in_flight_bytes_ = 0;
  size_t unknown_packets_ = 0;
  size_t clock_resets_ = 0;
  // Mapping of the receiver's reference time onto the local clock.
  std::optional<int32_t> last_reference_ticks_;
  int64_t current_offset_ms_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_CONGESTION_CONTROLLER_TRANSPORT_FEEDBACK_ADAPTER_H_
