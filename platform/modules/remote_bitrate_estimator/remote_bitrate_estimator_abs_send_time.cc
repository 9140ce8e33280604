#include "modules/remote_bitrate_estimator/remote_bitrate_estimator_abs_send_time.h"

#include <algorithm>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr int kAbsSendTimeFractionBits = 18;
constexpr uint32_t kAbsSendTimeMask = 0x00FFFFFF;
constexpr int64_t kAbsSendTimeWrap = int64_t{1} << 24;
constexpr int64_t kBitrateWindowMs = 1000;
constexpr int kMaxDeltasForTrend = 60;

}  // namespace

RemoteBitrateEstimatorAbsSendTime::RemoteBitrateEstimatorAbsSendTime(
    RemoteBitrateObserver* observer)
    : observer_(observer), incoming_bitrate_(kBitrateWindowMs, RateStatistics::kBpsScale) {}

int64_t RemoteBitrateEstimatorAbsSendTime::UnwrapSendTimeUs(uint32_t abs_send_time_24bits) {
  const uint32_t value = abs_send_time_24bits & kAbsSendTimeMask;
  if (!last_send_time_24bits_) {
    unwrapped_send_ticks_ = value;
  } else {
    int64_t diff = (static_cast<int64_t>(value) - *last_send_time_24bits_) & (kAbsSendTimeWrap - 1);
    if (diff >= kAbsSendTimeWrap / 2)
      diff -= kAbsSendTimeWrap;
    unwrapped_send_ticks_ += diff;
  }
  last_send_time_24bits_ = value;
  return SendTimeTicksToUs(unwrapped_send_ticks_);
}

int64_t RemoteBitrateEstimatorAbsSendTime::SendTimeTicksToUs(int64_t ticks) {
  // Whole seconds and the fraction apart: a peer jumping its clock by half
  // the wrap in every packet must not overflow the product.
  constexpr int64_t kTicksPerSecond = int64_t{1} << kAbsSendTimeFractionBits;
  const int64_t seconds = ticks / kTicksPerSecond;
  const int64_t fraction = ticks % kTicksPerSecond;
  return seconds * 1000000 + fraction * 1000000 / kTicksPerSecond;
}

void RemoteBitrateEstimatorAbsSendTime::IncomingPacket(int64_t arrival_time_ms,
                                                       size_t payload_size, uint32_t ssrc,
                                                       uint32_t abs_send_time_24bits) {
  const int64_t send_time_us = UnwrapSendTimeUs(abs_send_time_24bits);
  ssrcs_[ssrc] = arrival_time_ms;
  incoming_bitrate_.Update(static_cast<int64_t>(payload_size), arrival_time_ms);

  const BandwidthUsage prior_state = detector_.State();
  InterArrival::Deltas deltas;
  if (inter_arrival_.ComputeDeltas(send_time_us, arrival_time_ms * 1000, arrival_time_ms * 1000,
                                   payload_size, &deltas)) {
    const double ts_delta_ms = deltas.send_delta_us / 1000.0;
    estimator_.Update(deltas.arrival_delta_us / 1000.0, ts_delta_ms, deltas.size_delta_bytes,
                      detector_.State());
    const double trend =
        std::min(estimator_.num_of_deltas(), kMaxDeltasForTrend) * estimator_.offset();
    detector_.Detect(trend, ts_delta_ms, arrival_time_ms);
  }

  const std::optional<int64_t> throughput = incoming_bitrate_.Rate(arrival_time_ms);
  bool update = false;
  if (!last_update_ms_ || arrival_time_ms - *last_update_ms_ >= kUpdateIntervalMs) {
    update = true;
  } else if (detector_.State() == BandwidthUsage::kBwOverusing) {
    // A fresh overuse is acted on at once, not at the next interval.
    update = prior_state != BandwidthUsage::kBwOverusing ||
             (throughput && remote_rate_.TimeToReduceFurther(arrival_time_ms, *throughput));
  }
  if (!update)
    return;
  RateControlInput input;
  input.bw_state = detector_.State();
  input.estimated_throughput_bps = throughput;
  const int64_t target = remote_rate_.Update(input, arrival_time_ms);
  if (!remote_rate_.ValidEstimate())
    return;
  last_update_ms_ = arrival_time_ms;
  if (observer_)
    observer_->OnReceiveBitrateChanged(Ssrcs(), static_cast<uint32_t>(target));
}

void RemoteBitrateEstimatorAbsSendTime::Process(int64_t now_ms) {
  for (auto it = ssrcs_.begin(); it != ssrcs_.end();) {
    if (now_ms - it->second > kStreamTimeoutMs)
      it = ssrcs_.erase(it);
    else
      ++it;
  }
  if (ssrcs_.empty()) {
    // Everything went silent: the next stream starts a fresh estimate.
    inter_arrival_ = InterArrival();
    estimator_ = OveruseEstimator();
    detector_ = OveruseDetector();
    const int64_t min_bps = remote_rate_.min_bitrate_bps();
    remote_rate_ = AimdRateControl();
    remote_rate_.SetMinBitrate(min_bps);
    incoming_bitrate_.Reset();
    last_update_ms_.reset();
    ResetSendTimeUnwrap();
  }
}

void RemoteBitrateEstimatorAbsSendTime::ResetSendTimeUnwrap() {
  last_send_time_24bits_.reset();
  unwrapped_send_ticks_ = 0;
}

void RemoteBitrateEstimatorAbsSendTime::RemoveStream(uint32_t ssrc) { ssrcs_.erase(ssrc); }

void RemoteBitrateEstimatorAbsSendTime::OnRttUpdate(int64_t avg_rtt_ms) {
  remote_rate_.SetRtt(avg_rtt_ms);
}

void RemoteBitrateEstimatorAbsSendTime::SetMinBitrate(int64_t min_bitrate_bps) {
  remote_rate_.SetMinBitrate(min_bitrate_bps);
}

std::vector<uint32_t> RemoteBitrateEstimatorAbsSendTime::Ssrcs() const {
  std::vector<uint32_t> out;
  out.reserve(ssrcs_.size());
  for (const auto& entry : ssrcs_)
    out.push_back(entry.first);
  return out;
}

bool RemoteBitrateEstimatorAbsSendTime::LatestEstimate(std::vector<uint32_t>* ssrcs,
                                                       uint32_t* bitrate_bps) const {
  if (!remote_rate_.ValidEstimate())
    return false;
  *ssrcs = Ssrcs();
  *bitrate_bps = ssrcs_.empty() ? 0 : static_cast<uint32_t>(remote_rate_.LatestEstimate());
  return true;
}

}  // namespace webrtc
