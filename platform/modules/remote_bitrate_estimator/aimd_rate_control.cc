#include "modules/remote_bitrate_estimator/aimd_rate_control.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rtc_base/logging.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr int64_t kMinReduceIntervalMs = 10;
constexpr int64_t kMaxReduceIntervalMs = 200;
constexpr int64_t kResponseTimeExtraMs = 100;
constexpr double kFramesPerSecond = 30.0;
constexpr double kMtuBits = 1200.0 * 8;
constexpr double kMinAdditiveIncreaseBps = 4000.0;
constexpr double kCapacitySmoothing = 0.05;
constexpr char kMinBitrateTrial[] = "Mirel-MinBitRate";

// The trial's whole value as a decimal bps count, or nothing.
std::optional<int64_t> MinBitrateFromTrial() {
  const std::string value = field_trial::FindFullName(kMinBitrateTrial);
  if (value.empty() || value.size() > 18)
    return std::nullopt;
  int64_t bps = 0;
  for (char c : value) {
    if (c < '0' || c > '9')
      return std::nullopt;
    bps = bps * 10 + (c - '0');
  }
  return bps;
}

}  // namespace

AimdRateControl::AimdRateControl() {
  if (std::optional<int64_t> min_bps = MinBitrateFromTrial())
    min_configured_bitrate_bps_ = *min_bps;
  RTC_LOG(LS_INFO) << "AimdRateControl" << ": " << "min_bitrate_limit : "
                   << min_configured_bitrate_bps_;
}

void AimdRateControl::SetMinBitrate(int64_t min_bitrate_bps) {
  min_configured_bitrate_bps_ = std::max<int64_t>(0, min_bitrate_bps);
  current_bitrate_bps_ = std::max(current_bitrate_bps_, min_configured_bitrate_bps_);
}

void AimdRateControl::SetMaxBitrate(int64_t max_bitrate_bps) {
  max_configured_bitrate_bps_ = std::max(max_bitrate_bps, min_configured_bitrate_bps_);
  current_bitrate_bps_ = std::min(current_bitrate_bps_, max_configured_bitrate_bps_);
}

void AimdRateControl::SetStartBitrate(int64_t start_bitrate_bps) {
  current_bitrate_bps_ = ClampBitrate(start_bitrate_bps);
  latest_throughput_bps_ = current_bitrate_bps_;
  bitrate_is_initialized_ = true;
}

void AimdRateControl::SetEstimate(int64_t bitrate_bps, int64_t now_ms) {
  bitrate_is_initialized_ = true;
  const int64_t prev = current_bitrate_bps_;
  current_bitrate_bps_ = ClampBitrate(bitrate_bps);
  time_last_bitrate_change_ms_ = now_ms;
  if (current_bitrate_bps_ < prev)
    time_last_bitrate_decrease_ms_ = now_ms;
}

bool AimdRateControl::TimeToReduceFurther(int64_t now_ms,
                                          int64_t estimated_throughput_bps) const {
  const int64_t interval_ms =
      std::clamp(rtt_ms_, kMinReduceIntervalMs, kMaxReduceIntervalMs);
  if (!time_last_bitrate_change_ms_ || now_ms - *time_last_bitrate_change_ms_ >= interval_ms)
    return true;
  if (ValidEstimate()) {
    // Far above what arrives: no need to wait for the interval.
    return estimated_throughput_bps < current_bitrate_bps_ / 2;
  }
  return false;
}

bool AimdRateControl::InitialTimeToReduceFurther(int64_t now_ms) const {
  return ValidEstimate() &&
         (!time_last_bitrate_decrease_ms_ || now_ms - *time_last_bitrate_decrease_ms_ >= 1000);
}

int64_t AimdRateControl::Update(const RateControlInput& input, int64_t now_ms) {
  // Without a start value the first few seconds of throughput define one.
  if (!bitrate_is_initialized_ && input.estimated_throughput_bps) {
    if (!time_first_throughput_ms_)
      time_first_throughput_ms_ = now_ms;
    if (now_ms - *time_first_throughput_ms_ > kInitializationTimeMs ||
        input.bw_state == BandwidthUsage::kBwOverusing) {
      current_bitrate_bps_ = ClampBitrate(*input.estimated_throughput_bps);
      bitrate_is_initialized_ = true;
      time_last_bitrate_change_ms_ = now_ms;
    }
  }
  ChangeBitrate(input, now_ms);
  return current_bitrate_bps_;
}

void AimdRateControl::ChangeState(BandwidthUsage usage) {
  switch (usage) {
    case BandwidthUsage::kBwNormal:
      if (rate_control_state_ == State::kHold)
        rate_control_state_ = State::kIncrease;
      break;
    case BandwidthUsage::kBwOverusing:
      rate_control_state_ = State::kDecrease;
      break;
    case BandwidthUsage::kBwUnderusing:
      rate_control_state_ = State::kHold;
      break;
  }
}

void AimdRateControl::ChangeBitrate(const RateControlInput& input, int64_t now_ms) {
  if (input.estimated_throughput_bps)
    latest_throughput_bps_ = *input.estimated_throughput_bps;
  const std::optional<int64_t> throughput = input.estimated_throughput_bps;
  // Nothing to go on before initialisation unless the path overuses.
  if (!bitrate_is_initialized_ && input.bw_state != BandwidthUsage::kBwOverusing)
    return;

  ChangeState(input.bw_state);
  int64_t new_bitrate = current_bitrate_bps_;
  switch (rate_control_state_) {
    case State::kHold:
      break;
    case State::kIncrease: {
      // A throughput well above the learnt capacity means the path changed.
      if (throughput && link_capacity_kbps_) {
        const double std_kbps = std::sqrt(link_capacity_var_ * *link_capacity_kbps_);
        if (*throughput / 1000.0 > *link_capacity_kbps_ + 3 * std_kbps)
          link_capacity_kbps_.reset();
      }
      const int64_t last_ms = time_last_bitrate_change_ms_.value_or(now_ms);
      if (link_capacity_kbps_)
        new_bitrate += AdditiveIncrease(now_ms, last_ms);
      else
        new_bitrate += MultiplicativeIncrease(now_ms, last_ms);
      // Never run far ahead of what actually gets through.
      if (throughput) {
        const int64_t cap = static_cast<int64_t>(1.5 * *throughput) + 10000;
        new_bitrate = std::min(new_bitrate, std::max(cap, current_bitrate_bps_));
      }
      time_last_bitrate_change_ms_ = now_ms;
      break;
    }
    case State::kDecrease: {
      const int64_t measured = throughput.value_or(latest_throughput_bps_);
      int64_t decreased = static_cast<int64_t>(beta_ * measured + 0.5);
      if (decreased > current_bitrate_bps_ && link_capacity_kbps_)
        decreased = static_cast<int64_t>(beta_ * *link_capacity_kbps_ * 1000);
      // A back-off never raises the rate.
      new_bitrate = std::min(decreased, current_bitrate_bps_);
      if (measured > 0)
        UpdateLinkCapacity(measured);
      bitrate_is_initialized_ = true;
      time_last_bitrate_change_ms_ = now_ms;
      time_last_bitrate_decrease_ms_ = now_ms;
      rate_control_state_ = State::kHold;
      break;
    }
  }
  current_bitrate_bps_ = ClampBitrate(new_bitrate);
}

int64_t AimdRateControl::ClampBitrate(int64_t new_bitrate_bps) const {
  return std::clamp(new_bitrate_bps, min_configured_bitrate_bps_, max_configured_bitrate_bps_);
}

int64_t AimdRateControl::MultiplicativeIncrease(int64_t now_ms, int64_t last_ms) const {
  const double elapsed_s = std::min<int64_t>(std::max<int64_t>(now_ms - last_ms, 0), 1000) / 1000.0;
  const double alpha = std::pow(1.08, elapsed_s);
  return static_cast<int64_t>(std::max(current_bitrate_bps_ * (alpha - 1.0), 1000.0));
}

double AimdRateControl::GetNearMaxIncreaseRateBpsPerSecond() const {
  const double bits_per_frame = current_bitrate_bps_ / kFramesPerSecond;
  const double packets_per_frame = std::ceil(bits_per_frame / kMtuBits);
  const double avg_packet_bits = bits_per_frame / std::max(packets_per_frame, 1.0);
  const double response_time_ms = static_cast<double>(rtt_ms_ + kResponseTimeExtraMs);
  return std::max(kMinAdditiveIncreaseBps, avg_packet_bits * 1000.0 / response_time_ms);
}

int64_t AimdRateControl::AdditiveIncrease(int64_t now_ms, int64_t last_ms) const {
  const double elapsed_s = std::max<int64_t>(now_ms - last_ms, 0) / 1000.0;
  return static_cast<int64_t>(GetNearMaxIncreaseRateBpsPerSecond() * elapsed_s);
}

int64_t AimdRateControl::GetExpectedBandwidthPeriodMs() const {
  constexpr int64_t kMinPeriodMs = 2000;
  constexpr int64_t kDefaultPeriodMs = 3000;
  constexpr int64_t kMaxPeriodMs = 50000;
  const double increase_bps = GetNearMaxIncreaseRateBpsPerSecond();
  if (!link_capacity_kbps_)
    return kDefaultPeriodMs;
  // Time to win back the last back-off.
  const double drop_bps = (1.0 - beta_) * current_bitrate_bps_;
  const int64_t period_ms = static_cast<int64_t>(1000.0 * drop_bps / increase_bps);
  return std::clamp(period_ms, kMinPeriodMs, kMaxPeriodMs);
}

std::optional<int64_t> AimdRateControl::link_capacity_bps() const {
  if (!link_capacity_kbps_)
    return std::nullopt;
  return static_cast<int64_t>(*link_capacity_kbps_ * 1000);
}

void AimdRateControl::UpdateLinkCapacity(int64_t throughput_bps) {
  const double sample_kbps = throughput_bps / 1000.0;
  if (!link_capacity_kbps_) {
    link_capacity_kbps_ = sample_kbps;
  } else {
    const double std_kbps = std::sqrt(link_capacity_var_ * *link_capacity_kbps_);
    // A sample far off the learnt capacity restarts the learning.
    if (std::abs(sample_kbps - *link_capacity_kbps_) > 3 * std_kbps) {
      link_capacity_kbps_ = sample_kbps;
    } else {
      *link_capacity_kbps_ =
          (1 - kCapacitySmoothing) * *link_capacity_kbps_ + kCapacitySmoothing * sample_kbps;
    }
  }
  const double norm = std::max(*link_capacity_kbps_, 1.0);
  const double err = *link_capacity_kbps_ - sample_kbps;
  link_capacity_var_ =
      (1 - kCapacitySmoothing) * link_capacity_var_ + kCapacitySmoothing * err * err / norm;
  // Keep the deviation between 0.4 and 2.5 kbps at 1 kbps capacity scale.
  link_capacity_var_ = std::clamp(link_capacity_var_, 0.4, 2.5);
}

}  // namespace webrtc
