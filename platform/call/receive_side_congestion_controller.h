#ifndef CALL_RECEIVE_SIDE_CONGESTION_CONTROLLER_H_
#define CALL_RECEIVE_SIDE_CONGESTION_CONTROLLER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "call/rtp_packet_sink_interface.h"
#include "modules/remote_bitrate_estimator/remb_sender.h"
#include "modules/remote_bitrate_estimator/remote_bitrate_estimator_abs_send_time.h"
#include "modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"
#include "rtc_base/numerics/sequence_number_util.h"

namespace webrtc {

// The receive half of bandwidth estimation for one Call. Packets with a
// transport-wide sequence number are reported back to their sender as
// transport feedback, which the sender's congestion controller reads;
// packets with only abs-send-time feed a receive-side estimate that goes
// back as REMB. Worker thread only; time is rtc::TimeMillis.
class ReceiveSideCongestionController : public RtpPacketSinkInterface,
                                        public RemoteBitrateObserver {
 public:
  // Where the RTCP made here goes: a receive stream's RTCP path or the
  // Call's own transport. Each is a complete compound packet.
  using FeedbackSender = std::function<void(const rtcp::TransportFeedback& feedback)>;
  using RembSink = std::function<void(const rtcp::Remb& remb)>;

  static constexpr int64_t kFeedbackIntervalMs = 100;
  // Arrivals kept at most, should Process not run for a long time.
  static constexpr size_t kMaxTrackedPackets = 1 << 15;

  ReceiveSideCongestionController(uint32_t sender_ssrc, FeedbackSender send_feedback,
                                  RembSink send_remb);

  // Every incoming media packet that parsed.
  void OnRtpPacket(const RtpPacketReceived& packet) override;
  // Sends the feedback of what arrived since the last call, when due.
  void Process();
  int64_t TimeUntilNextProcessMs() const;

  void OnRttUpdate(int64_t avg_rtt_ms) { remote_estimator_.OnRttUpdate(avg_rtt_ms); }
  void SetMaxDesiredReceiveBitrate(uint32_t bitrate_bps) {
    remb_sender_.SetMaxDesiredBitrate(bitrate_bps);
  }
  // The receive-side estimate (abs-send-time streams), if any.
  std::optional<uint32_t> LatestReceiveEstimateBps() const;

  size_t feedback_packets_sent() const { return feedback_packets_sent_; }
  size_t remb_packets_sent() const { return remb_packets_sent_; }
  // Transport-wide numbers that arrived after their range was reported.
  size_t late_packets() const { return late_packets_; }

 private:
  void OnReceiveBitrateChanged(const std::vector<uint32_t>& ssrcs, uint32_t bitrate_bps) override;
  void SendFeedback();

  const uint32_t sender_ssrc_;
  FeedbackSender send_feedback_;
  RembSink send_remb_;
  RemoteBitrateEstimatorAbsSendTime remote_estimator_;
  RembSender remb_sender_;

  SeqNumUnwrapper<16> unwrapper_;
  // Unwrapped transport-wide number -> arrival time (us), not yet reported.
  std::map<int64_t, int64_t> arrivals_;
  // First number the next feedback covers.
  std::optional<int64_t> window_start_;
  // The media SSRC the feedback names (the last one seen).
  uint32_t media_ssrc_ = 0;
  uint8_t feedback_sequence_ = 0;
  int64_t next_feedback_ms_ = 0;
  size_t feedback_packets_sent_ = 0;
  size_t remb_packets_sent_ = 0;
  size_t late_packets_ = 0;
};

}  // namespace webrtc

#endif  // CALL_RECEIVE_SIDE_CONGESTION_CONTROLLER_H_
