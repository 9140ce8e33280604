#include "modules/audio_processing/aec/delay_estimator.h"

#include <algorithm>

namespace webrtc {

namespace {

// Six filters of 64 ms at 4 kHz, overlapping by 8 ms: lags up to 344 ms.
constexpr size_t kNumFilters = 6;
constexpr size_t kFilterLength = 256;
constexpr size_t kFilterSpacing = 224;
// Lag estimates kept for the vote, and how many a delay needs.
constexpr size_t kVoteWindow = 100;
constexpr int kMinVotes = 25;
// Render quieter than this (mean square per decimated sample) teaches
// nothing about the delay.
constexpr float kMinRenderPower = 400.0f;

}  // namespace

DelayEstimator::DelayEstimator()
    : matched_filter_(kNumFilters, kFilterLength, kFilterSpacing),
      histogram_(max_delay_blocks() + 1, 0) {}

size_t DelayEstimator::max_delay_blocks() const {
  return matched_filter_.max_lag() / Decimator::kOutputSize;
}

void DelayEstimator::Reset() {
  render_decimator_.Reset();
  capture_decimator_.Reset();
  matched_filter_.Reset();
  recent_lags_.clear();
  std::fill(histogram_.begin(), histogram_.end(), 0);
  delay_.reset();
}

void DelayEstimator::InsertRender(const AecBlock& block) {
  std::array<float, Decimator::kOutputSize> decimated;
  render_decimator_.Decimate(block, &decimated);
  matched_filter_.InsertRender(decimated.data(), decimated.size());
  render_energy_ = 0.0f;
  for (float x : decimated)
    render_energy_ += x * x;
}

std::optional<size_t> DelayEstimator::Update(const AecBlock& capture, bool adapt) {
  std::array<float, Decimator::kOutputSize> decimated;
  capture_decimator_.Decimate(capture, &decimated);
  const bool excited = render_energy_ > kMinRenderPower * Decimator::kOutputSize;
  matched_filter_.Update(decimated.data(), decimated.size(), adapt && excited);
  const MatchedFilter::LagEstimate& estimate = matched_filter_.estimate();
  if (!estimate.reliable)
    return delay_;

  const size_t lag_blocks = std::min(estimate.lag / Decimator::kOutputSize, histogram_.size() - 1);
  recent_lags_.push_back(lag_blocks);
  ++histogram_[lag_blocks];
  if (recent_lags_.size() > kVoteWindow) {
    --histogram_[recent_lags_.front()];
    recent_lags_.pop_front();
  }
  const size_t mode = static_cast<size_t>(
      std::max_element(histogram_.begin(), histogram_.end()) - histogram_.begin());
  if (histogram_[mode] < kMinVotes || (delay_ && *delay_ == mode))
    return delay_;
  // A lag on a block boundary splits its votes between two neighbours; a
  // neighbour takes over only once it clearly leads.
  if (delay_ && (mode + 1 == *delay_ || *delay_ + 1 == mode) &&
      histogram_[mode] < 2 * histogram_[*delay_])
    return delay_;
  delay_ = mode;
  return delay_;
}

}  // namespace webrtc
