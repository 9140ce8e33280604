#include "modules/remote_bitrate_estimator/remb_sender.h"

#include <algorithm>

namespace webrtc {

std::optional<rtcp::Remb> RembSender::OnEstimate(const std::vector<uint32_t>& ssrcs,
                                                 uint32_t bitrate_bps, int64_t now_ms) {
  if (max_desired_bps_ > 0)
    bitrate_bps = std::min(bitrate_bps, max_desired_bps_);
  const bool due = !last_send_ms_ || now_ms - *last_send_ms_ >= kSendIntervalMs;
  const bool dropped = bitrate_bps < kDecreaseFraction * last_sent_bps_;
  if (!due && !dropped && ssrcs == last_ssrcs_)
    return std::nullopt;
  rtcp::Remb remb;
  remb.SetSenderSsrc(sender_ssrc_);
  remb.SetBitrateBps(bitrate_bps);
  std::vector<uint32_t> listed = ssrcs;
  if (listed.size() > rtcp::Remb::kMaxNumberOfSsrcs)
    listed.resize(rtcp::Remb::kMaxNumberOfSsrcs);
  if (!remb.SetSsrcs(listed))
    return std::nullopt;
  last_send_ms_ = now_ms;
  last_sent_bps_ = bitrate_bps;
  last_ssrcs_ = ssrcs;
  return remb;
}

}  // namespace webrtc
