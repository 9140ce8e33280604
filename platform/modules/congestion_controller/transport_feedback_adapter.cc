#include "modules/congestion_controller/transport_feedback_adapter.h"

#include <cstdlib>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

// The reference time is 24 bits of 64 ms units.
constexpr int64_t kReferenceWrapTicks = int64_t{1} << 24;

int64_t ForwardDiff16(uint16_t from, uint16_t to) {
  const uint16_t diff = static_cast<uint16_t>(to - from);
  return diff < 0x8000 ? diff : static_cast<int64_t>(diff) - 0x10000;
}

}  // namespace

int64_t TransportFeedbackAdapter::Unwrap(uint16_t sequence_number, std::optional<uint16_t>* last,
                                         int64_t* last_unwrapped) const {
  if (!*last)
    return sequence_number;
  return *last_unwrapped + ForwardDiff16(**last, sequence_number);
}

void TransportFeedbackAdapter::OnSentPacket(uint16_t transport_sequence_number,
                                            size_t size_bytes, int64_t send_time_ms) {
  const int64_t seq = Unwrap(transport_sequence_number, &last_sent_seq_, &last_sent_unwrapped_);
  if (last_sent_seq_ && seq <= last_sent_unwrapped_ && history_.count(seq)) {
    RTC_LOG(LS_WARNING) << "Transport sequence number " << transport_sequence_number
                        << " sent twice; keeping the first";
    return;
  }
  if (!last_sent_seq_ || seq > last_sent_unwrapped_) {
    last_sent_seq_ = transport_sequence_number;
    last_sent_unwrapped_ = seq;
  }
  Record record;
  record.info.sequence_number = seq;
  record.info.size_bytes = size_bytes;
  record.info.send_time_ms = send_time_ms;
  history_[seq] = record;
  in_flight_bytes_ += size_bytes;
  PruneHistory(send_time_ms);
}

void TransportFeedbackAdapter::PruneHistory(int64_t now_ms) {
  while (!history_.empty() &&
         now_ms - history_.begin()->second.info.send_time_ms > kSendTimeHistoryWindowMs) {
    if (!history_.begin()->second.acked)
      in_flight_bytes_ -= history_.begin()->second.info.size_bytes;
    history_.erase(history_.begin());
  }
}

std::optional<TransportPacketsFeedback> TransportFeedbackAdapter::ProcessTransportFeedback(
    const rtcp::TransportFeedback& feedback, int64_t feedback_receive_time_ms) {
  if (!last_sent_seq_) {
    unknown_packets_ += feedback.GetPacketStatusCount();
    return std::nullopt;
  }
  // Follow the receiver's reference time; only differences matter, and
  // the 24-bit field may wrap.
  const int32_t reference_ticks =
      static_cast<int32_t>(feedback.GetBaseTimeUs() / rtcp::TransportFeedback::kBaseScaleFactorUs);
  if (!last_reference_ticks_) {
    current_offset_ms_ = feedback_receive_time_ms;
  } else {
    int64_t delta = (static_cast<int64_t>(reference_ticks) - *last_reference_ticks_) &
                    (kReferenceWrapTicks - 1);
    if (delta >= kReferenceWrapTicks / 2)
      delta -= kReferenceWrapTicks;
    current_offset_ms_ += delta * rtcp::TransportFeedback::kBaseScaleFactorUs / 1000;
    // The receiver's clock cannot honestly run away from ours; a peer that
    // jumps its reference time is put back on our clock, so arrival times
    // stay bounded (the delay filters restart on the jump).
    if (std::abs(current_offset_ms_ - feedback_receive_time_ms) > kMaxClockDivergenceMs) {
      RTC_LOG(LS_WARNING) << "Transport feedback reference time jumped; re-anchoring";
      current_offset_ms_ = feedback_receive_time_ms;
      ++clock_resets_;
    }
  }
  last_reference_ticks_ = reference_ticks;

  TransportPacketsFeedback result;
  result.feedback_time_ms = feedback_receive_time_ms;
  result.prior_in_flight_bytes = in_flight_bytes_;

  const int64_t base_seq = Unwrap(feedback.GetBaseSequence(), &last_sent_seq_, &last_sent_unwrapped_);
  const std::vector<rtcp::TransportFeedback::ReceivedPacket>& received =
      feedback.GetReceivedPackets();
  const std::vector<int64_t> receive_times_us = feedback.GetReceiveTimesUs();
  const int64_t base_time_us = feedback.GetBaseTimeUs();
  size_t next_received = 0;
  const size_t count = feedback.GetPacketStatusCount();
  for (size_t i = 0; i < count; ++i) {
    const int64_t seq = base_seq + static_cast<int64_t>(i);
    std::optional<int64_t> arrival_ms;
    if (next_received < received.size() &&
        received[next_received].sequence_number == static_cast<uint16_t>(seq & 0xFFFF)) {
      const int64_t since_base_us = receive_times_us[next_received] - base_time_us;
      arrival_ms = current_offset_ms_ + since_base_us / 1000;
      ++next_received;
    }
    auto it = history_.find(seq);
    if (it == history_.end()) {
      ++unknown_packets_;
      continue;
    }
    Record& record = it->second;
    if (record.acked)
      continue;  // reported received before; a repeat adds nothing
    if (arrival_ms) {
      record.acked = true;
      in_flight_bytes_ -= record.info.size_bytes;
    }
    PacketResult packet;
    packet.sent = record.info;
    packet.arrival_time_ms = arrival_ms;
    result.packets.push_back(packet);
  }
  result.data_in_flight_bytes = in_flight_bytes_;
  if (result.packets.empty())
    return std::nullopt;
  return result;
}

}  // namespace webrtc
