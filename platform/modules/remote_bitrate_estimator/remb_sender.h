#ifndef MODULES_REMOTE_BITRATE_ESTIMATOR_REMB_SENDER_H_
#define MODULES_REMOTE_BITRATE_ESTIMATOR_REMB_SENDER_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/remb.h"

namespace webrtc {

// Decides when a receive estimate becomes a REMB: at once when it fell by
// 3 % or more, or the stream set changed, otherwise at most once per
// second, so the sender learns of congestion quickly without a packet per
// update.
class RembSender {
 public:
  static constexpr int64_t kSendIntervalMs = 1000;
  static constexpr double kDecreaseFraction = 0.97;

  explicit RembSender(uint32_t sender_ssrc) : sender_ssrc_(sender_ssrc) {}

  // A cap the receiver wants besides the estimate (0: none).
  void SetMaxDesiredBitrate(uint32_t bitrate_bps) { max_desired_bps_ = bitrate_bps; }

  std::optional<rtcp::Remb> OnEstimate(const std::vector<uint32_t>& ssrcs, uint32_t bitrate_bps,
                                       int64_t now_ms);

 private:
  const uint32_t sender_ssrc_;
  uint32_t max_desired_bps_ = 0;
  std::optional<int64_t> last_send_ms_;
  uint32_t last_sent_bps_ = 0;
  std::vector<uint32_t> last_ssrcs_;
};

}  // namespace webrtc

#endif  // MODULES_REMOTE_BITRATE_ESTIMATOR_REMB_SENDER_H_
