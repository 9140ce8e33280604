#include "modules/audio_processing/aec/adaptive_fir_filter.h"

#include <algorithm>

#include "rtc_base/checks.h"

namespace webrtc {

AdaptiveFirFilter::AdaptiveFirFilter(size_t partitions) : H_(std::max<size_t>(1, partitions)) {}

void AdaptiveFirFilter::Filter(const RenderDelayBuffer& render, size_t delay,
                               AecSpectrum* Y) const {
  Y->Clear();
  for (size_t k = 0; k < H_.size(); ++k) {
    const AecSpectrum& X = render.Spectrum(delay + k);
    const AecSpectrum& H = H_[k];
    for (size_t f = 0; f < kAecFftBins; ++f) {
      Y->re[f] += H.re[f] * X.re[f] - H.im[f] * X.im[f];
      Y->im[f] += H.re[f] * X.im[f] + H.im[f] * X.re[f];
    }
  }
}

void AdaptiveFirFilter::Adapt(const RenderDelayBuffer& render, size_t delay,
                              const AecSpectrum& G) {
  for (size_t k = 0; k < H_.size(); ++k) {
    const AecSpectrum& X = render.Spectrum(delay + k);
    AecSpectrum& H = H_[k];
    for (size_t f = 0; f < kAecFftBins; ++f) {
      // G * conj(X)
      H.re[f] += G.re[f] * X.re[f] + G.im[f] * X.im[f];
      H.im[f] += G.im[f] * X.re[f] - G.re[f] * X.im[f];
    }
  }
  AecSpectrum& H = H_[next_constrained_];
  std::array<float, kAecFftSize> h;
  fft_.Inverse(H, &h);
  std::fill(h.begin() + kAecBlockSize, h.end(), 0.0f);
  fft_.Forward(h, &H);
  next_constrained_ = (next_constrained_ + 1) % H_.size();
}

void AdaptiveFirFilter::RenderPower(const RenderDelayBuffer& render, size_t delay,
                                    AecBinArray* power) const {
  power->fill(0.0f);
  for (size_t k = 0; k < H_.size(); ++k) {
    const AecBinArray& p = render.SpectrumPower(delay + k);
    for (size_t f = 0; f < kAecFftBins; ++f)
      (*power)[f] += p[f];
  }
}

void AdaptiveFirFilter::Shift(int blocks) {
  if (blocks == 0)
    return;
  const int n = static_cast<int>(H_.size());
  std::vector<AecSpectrum> shifted(H_.size());
  for (int k = 0; k < n; ++k) {
    const int from = k - blocks;
    if (from >= 0 && from < n)
      shifted[k] = H_[from];
  }
  H_.swap(shifted);
}

void AdaptiveFirFilter::Scale(float factor) {
  for (AecSpectrum& H : H_) {
    for (size_t f = 0; f < kAecFftBins; ++f) {
      H.re[f] *= factor;
      H.im[f] *= factor;
    }
  }
}

void AdaptiveFirFilter::CopyFrom(const AdaptiveFirFilter& other) {
  RTC_DCHECK_EQ(other.H_.size(), H_.size());
  H_ = other.H_;
}

void AdaptiveFirFilter::Reset() {
  for (AecSpectrum& H : H_)
    H.Clear();
}

}  // namespace webrtc
