/*
 * Sorts incoming packets by the header extension they carry and answers them with RTCP on two
 * separate paths. OnRtpPacket stores arrivals under their unwrapped transport number, and Process
 * later drains them through SendFeedback. Packets with just a send time go straight to the
 * estimator, whose results come back through OnReceiveBitrateChanged. Process has to be called
 * regularly, or arrivals pile up unreported.
 */
#include "call/receive_side_congestion_controller.h"

#include <algorithm>
#include <utility>

#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "modules/rtp_rtcp/source/rtp_packet_received.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {

ReceiveSideCongestionController::ReceiveSideCongestionController(uint32_t sender_ssrc,
                                                                 FeedbackSender send_feedback,
                                                                 RembSink send_remb)
    : sender_ssrc_(sender_ssrc),
      send_feedback_(std::move(send_feedback)),
      send_remb_(std::move(send_remb)),
      remote_estimator_(this),
      remb_sender_(sender_ssrc),
      next_feedback_ms_(rtc::TimeMillis() + kFeedbackIntervalMs) {}

void ReceiveSideCongestionController::OnRtpPacket(const RtpPacketReceived& packet) {
  const int64_t arrival_ms =
      packet.arrival_time_ms() > 0 ? packet.arrival_time_ms() : rtc::TimeMillis();
  uint16_t transport_seq = 0;
  if (packet.GetExtension<TransportSequenceNumber>(&transport_seq)) {
    media_ssrc_ = packet.Ssrc();
    const int64_t seq = unwrapper_.Unwrap(transport_seq);
    // Once 65533 to 65535 are reported, window_start_ is 65536: a late 65534 ends here, while a
    // wrapped 0 unwraps to 65536 and is kept.
    if (window_start_ && seq < *window_start_) {
      // Its range went out as "not received"; the sender has counted it.
      ++late_packets_;
      return;
    }
    if (!window_start_ || seq - *window_start_ >= 0x8000) {
      // First packet, or a jump no feedback could span (the sender
      // restarted its counter): start over from here.
      arrivals_.clear();
      window_start_ = seq;
    }
    if (arrivals_.size() >= kMaxTrackedPackets)
      arrivals_.erase(arrivals_.begin());
    // A duplicate keeps its first arrival time, since emplace does not overwrite.
    arrivals_.emplace(seq, arrival_ms * 1000);
    return;
  }
  uint32_t abs_send_time = 0;
  if (packet.GetExtension<AbsoluteSendTime>(&abs_send_time)) {
    remote_estimator_.IncomingPacket(arrival_ms, packet.payload_size() + packet.padding_size(),
                                     packet.Ssrc(), abs_send_time);
  }
}

void ReceiveSideCongestionController::Process() {
  const int64_t now_ms = rtc::TimeMillis();
  // Runs on every call, ahead of the interval check that holds back just the transport feedback.
  remote_estimator_.Process(now_ms);
  if (now_ms < next_feedback_ms_)
    return;
  // Counted from now, so a delayed call is followed by a full interval and not by a burst of
  // catch-up reports.
  next_feedback_ms_ = now_ms + kFeedbackIntervalMs;
  SendFeedback();
}

int64_t ReceiveSideCongestionController::TimeUntilNextProcessMs() const {
  return std::max<int64_t>(0, next_feedback_ms_ - rtc::TimeMillis());
}

void ReceiveSideCongestionController::SendFeedback() {
  if (arrivals_.empty() || !window_start_)
    return;
  auto it = arrivals_.begin();
  while (it != arrivals_.end()) {
    rtcp::TransportFeedback feedback;
    feedback.SetSenderSsrc(sender_ssrc_);
    feedback.SetMediaSsrc(media_ssrc_);
    feedback.SetFeedbackSequenceNumber(feedback_sequence_++);
    // The base is the window start, not the first arrival: with the window at 4 and arrivals 5 and
    // 6, number 4 is covered too and shows as missing.
    feedback.SetBase(static_cast<uint16_t>(*window_start_), it->second);
    int64_t next_start = *window_start_;
    while (it != arrivals_.end() &&
           feedback.AddReceivedPacket(static_cast<uint16_t>(it->first), it->second)) {
      next_start = it->first + 1;
      ++it;
    }
    // Stored numbers are never below the window, so adding even one packet moves next_start past
    // window_start_; equality means none was added.
    if (next_start == *window_start_) {
      // Not even the first packet fits: drop it rather than loop forever.
      RTC_LOG(LS_WARNING) << "Transport feedback cannot report packet " << it->first;
      next_start = it->first + 1;
      ++it;
    }
    // The next feedback resumes here, in this loop or in a later call.
    window_start_ = next_start;
    if (!feedback.GetReceivedPackets().empty()) {
      ++feedback_packets_sent_;
      if (send_feedback_)
        send_feedback_(feedback);
    }
  }
  arrivals_.clear();
}

void ReceiveSideCongestionController::OnReceiveBitrateChanged(const std::vector<uint32_t>& ssrcs,
                                                              uint32_t bitrate_bps) {
  std::optional<rtcp::Remb> remb = remb_sender_.OnEstimate(ssrcs, bitrate_bps, rtc::TimeMillis());
  if (!remb)
    return;
  ++remb_packets_sent_;
  if (send_remb_)
    send_remb_(*remb);
}

std::optional<uint32_t> ReceiveSideCongestionController::LatestReceiveEstimateBps() const {
  std::vector<uint32_t> ssrcs;
  uint32_t bitrate = 0;
  if (!remote_estimator_.LatestEstimate(&ssrcs, &bitrate))
    return std::nullopt;
  return bitrate;
}

}  // namespace webrtc
