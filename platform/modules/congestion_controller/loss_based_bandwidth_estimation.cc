#include "modules/congestion_controller/loss_based_bandwidth_estimation.h"

#include <algorithm>

#include "modules/remote_bitrate_estimator/bwe_defines.h"

namespace webrtc {
namespace {

constexpr int64_t kDefaultStartBitrateBps = 300000;
constexpr int64_t kMinHistoryWindowMs = 1000;

}  // namespace

LossBasedBandwidthEstimation::LossBasedBandwidthEstimation()
    : current_bitrate_bps_(kDefaultStartBitrateBps),
      min_bitrate_bps_(kDefaultMinBitrateBps),
      max_bitrate_bps_(kDefaultMaxBitrateBps) {}

void LossBasedBandwidthEstimation::SetBitrates(std::optional<int64_t> start_bps, int64_t min_bps,
                                               int64_t max_bps) {
  min_bitrate_bps_ = std::max<int64_t>(min_bps, 0);
  max_bitrate_bps_ = max_bps > 0 ? std::max(max_bps, min_bitrate_bps_) : kDefaultMaxBitrateBps;
  if (start_bps)
    current_bitrate_bps_ = *start_bps;
  current_bitrate_bps_ = Capped(current_bitrate_bps_);
}

void LossBasedBandwidthEstimation::SetSendBitrate(int64_t bitrate_bps, int64_t now_ms) {
  // A forced value starts a fresh history.
  min_bitrate_history_.clear();
  delay_based_bps_.reset();
  ApplyTarget(bitrate_bps, now_ms);
}

void LossBasedBandwidthEstimation::UpdatePacketsLost(int fraction_lost_q8,
                                                     int64_t number_of_packets, int64_t now_ms) {
  if (number_of_packets <= 0)
    return;
  fraction_lost_q8 = std::clamp(fraction_lost_q8, 0, 255);
  lost_packets_q8_ += static_cast<int64_t>(fraction_lost_q8) * number_of_packets;
  expected_packets_ += number_of_packets;
  // Small reports are pooled so one lost packet of three is no 33 % loss.
  if (expected_packets_ < kLimitNumPackets)
    return;
  last_fraction_loss_q8_ = static_cast<int>(std::min<int64_t>(lost_packets_q8_ / expected_packets_, 255));
  lost_packets_q8_ = 0;
  expected_packets_ = 0;
  has_decided_on_loss_ = true;
  decreased_since_last_report_ = false;
  last_loss_feedback_ms_ = now_ms;
  UpdateEstimate(now_ms);
}

void LossBasedBandwidthEstimation::UpdateDelayBasedEstimate(int64_t bitrate_bps, int64_t now_ms) {
  delay_based_bps_ = bitrate_bps;
  ApplyTarget(current_bitrate_bps_, now_ms);
}

void LossBasedBandwidthEstimation::UpdateReceiverEstimate(int64_t bitrate_bps, int64_t now_ms) {
  receiver_limit_bps_ = bitrate_bps > 0 ? std::optional<int64_t>(bitrate_bps) : std::nullopt;
  ApplyTarget(current_bitrate_bps_, now_ms);
}

void LossBasedBandwidthEstimation::UpdateEstimate(int64_t now_ms) {
  UpdateMinHistory(now_ms);
  if (!has_decided_on_loss_) {
    // Until a report says otherwise, the delay-based estimate leads.
    if (delay_based_bps_)
      ApplyTarget(*delay_based_bps_, now_ms);
    return;
  }
  const double loss = last_fraction_loss_q8_ / 256.0;
  int64_t new_bitrate = current_bitrate_bps_;
  if (loss <= kLowLossThreshold) {
    // Growth from the lowest value of the last second: about 8 % a second
    // however often this runs.
    const int64_t base = min_bitrate_history_.front().second;
    new_bitrate = static_cast<int64_t>(base * 1.08 + 0.5) + 1000;
  } else if (loss > kHighLossThreshold) {
    // One report is one reason to back off, not one per tick until the next.
    if (!decreased_since_last_report_ &&
        (!last_decrease_ms_ || now_ms - *last_decrease_ms_ >= kBweDecreaseIntervalMs + last_rtt_ms_)) {
      new_bitrate = current_bitrate_bps_ * (512 - last_fraction_loss_q8_) / 512;
      last_decrease_ms_ = now_ms;
      decreased_since_last_report_ = true;
    }
  }
  ApplyTarget(new_bitrate, now_ms);
}

void LossBasedBandwidthEstimation::UpdateMinHistory(int64_t now_ms) {
  while (!min_bitrate_history_.empty() &&
         now_ms - min_bitrate_history_.front().first + 1 > kMinHistoryWindowMs) {
    min_bitrate_history_.pop_front();
  }
  // Values above the current one can never be the minimum again.
  while (!min_bitrate_history_.empty() &&
         current_bitrate_bps_ <= min_bitrate_history_.back().second) {
    min_bitrate_history_.pop_back();
  }
  min_bitrate_history_.emplace_back(now_ms, current_bitrate_bps_);
}

int64_t LossBasedBandwidthEstimation::Capped(int64_t bitrate_bps) const {
  if (delay_based_bps_)
    bitrate_bps = std::min(bitrate_bps, *delay_based_bps_);
  if (receiver_limit_bps_)
    bitrate_bps = std::min(bitrate_bps, *receiver_limit_bps_);
  return std::clamp(bitrate_bps, min_bitrate_bps_, max_bitrate_bps_);
}

void LossBasedBandwidthEstimation::ApplyTarget(int64_t bitrate_bps, int64_t /*now_ms*/) {
  current_bitrate_bps_ = Capped(bitrate_bps);
}

}  // namespace webrtc
