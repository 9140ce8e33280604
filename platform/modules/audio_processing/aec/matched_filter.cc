#include "modules/audio_processing/aec/matched_filter.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

namespace {

constexpr float kStepSize = 0.7f;
// A filter learns only from render with at least this mean square per tap
// (an RMS of about 20 on the 16-bit scale): quieter render is mostly noise.
constexpr float kMinRenderPowerPerTap = 400.0f;
// The best filter must explain half the capture power (smoothed over about
// ten blocks)...
constexpr float kMaxErrorRatio = 0.5f;
constexpr float kEnergySmoothing = 0.1f;
// ...and its peak must stand out of its taps far more than a noise fit's
// largest tap would.
constexpr float kMinPeakToMean = 20.0f;

}  // namespace

MatchedFilter::MatchedFilter(size_t num_filters, size_t filter_length, size_t spacing)
    : length_(std::max<size_t>(1, filter_length)),
      spacing_(spacing),
      filters_(std::max<size_t>(1, num_filters), std::vector<float>(length_, 0.0f)),
      error_energy_(filters_.size(), 0.0f) {
  size_t size = 1;
  while (size < max_lag() + 64)
    size <<= 1;
  render_.assign(size, 0.0f);
  mask_ = size - 1;
}

void MatchedFilter::Reset() {
  for (auto& h : filters_)
    std::fill(h.begin(), h.end(), 0.0f);
  std::fill(render_.begin(), render_.end(), 0.0f);
  std::fill(error_energy_.begin(), error_energy_.end(), 0.0f);
  capture_energy_ = 0.0f;
  estimate_ = LagEstimate();
}

void MatchedFilter::InsertRender(const float* x, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    render_[write_] = x[i];
    write_ = (write_ + 1) & mask_;
  }
}

void MatchedFilter::Update(const float* y, size_t n, bool adapt) {
  std::vector<float> error_energy(filters_.size(), 0.0f);
  float capture_energy = 0.0f;
  // The render the taps read, newest first, as one plain array: the tap
  // loops, the canceller's costliest, then run without ring arithmetic.
  newest_first_.resize(n == 0 ? 0 : n - 1 + max_lag());
  for (size_t back = 0; back < newest_first_.size(); ++back)
    newest_first_[back] = RenderAt(back);
  for (size_t i = 0; i < n; ++i) {
    capture_energy += y[i] * y[i];
    const size_t base = n - 1 - i;
    for (size_t f = 0; f < filters_.size(); ++f) {
      float* const h = filters_[f].data();
      const float* const x = newest_first_.data() + base + f * spacing_;
      float prediction = 0.0f;
      float power = 0.0f;
      for (size_t j = 0; j < length_; ++j) {
        prediction += h[j] * x[j];
        power += x[j] * x[j];
      }
      const float e = y[i] - prediction;
      error_energy[f] += e * e;
      if (adapt && power > kMinRenderPowerPerTap * length_) {
        const float g = kStepSize * e / power;
        for (size_t j = 0; j < length_; ++j)
          h[j] += g * x[j];
      }
    }
  }

  estimate_ = LagEstimate();
  if (!adapt || capture_energy <= 0.0f)
    return;
  capture_energy_ += kEnergySmoothing * (capture_energy - capture_energy_);
  for (size_t f = 0; f < filters_.size(); ++f)
    error_energy_[f] += kEnergySmoothing * (error_energy[f] - error_energy_[f]);
  size_t best = 0;
  for (size_t f = 1; f < filters_.size(); ++f)
    if (error_energy_[f] < error_energy_[best])
      best = f;
  if (error_energy_[best] > kMaxErrorRatio * capture_energy_)
    return;
  const std::vector<float>& h = filters_[best];
  size_t peak = 0;
  float sum = 0.0f;
  for (size_t j = 0; j < length_; ++j) {
    sum += h[j] * h[j];
    if (std::fabs(h[j]) > std::fabs(h[peak]))
      peak = j;
  }
  const float mean = sum / length_;
  if (h[peak] * h[peak] < kMinPeakToMean * mean)
    return;
  estimate_.reliable = true;
  estimate_.lag = best * spacing_ + peak;
}

}  // namespace webrtc
