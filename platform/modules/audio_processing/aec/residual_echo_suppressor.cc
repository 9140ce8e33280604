#include "modules/audio_processing/aec/residual_echo_suppressor.h"

#include <algorithm>

namespace webrtc {

namespace {

// Cap of the filter's enhancement estimate (40 dB). A lower cap overstates
// the residual when the echo stands far above the microphone's floor (a
// loud echo, or 48 kHz, whose band holds a third of the floor), and quiet
// near-end speech then no longer shows above it and is suppressed.
constexpr float kMaxErle = 10000.0f;
constexpr float kErleSmoothing = 0.05f;
// The error holds near-end speech (so it says nothing about the filter's
// echo removal) once it is more than this share of the capture.
constexpr float kNearEndErrorShare = 0.3f;
constexpr float kNearEndOverResidual = 4.0f;
// Over-subtraction of the residual estimate, and the deepest cut (-40 dB).
constexpr float kOverSuppression = 3.0f;
constexpr float kMinGain = 0.01f;
constexpr float kPowerSmoothing = 0.5f;
constexpr size_t kHighBandFirstBin = kAecFftBins / 2;

}  // namespace

ResidualEchoSuppressor::ResidualEchoSuppressor() { Reset(); }

void ResidualEchoSuppressor::Reset() {
  previous_capture_.fill(0.0f);
  previous_error_.fill(0.0f);
  previous_echo_.fill(0.0f);
  overlap_.fill(0.0f);
  erle_.fill(1.0f);
  erle_capture_power_.fill(0.0f);
  erle_error_power_.fill(0.0f);
  smoothed_error_power_.fill(0.0f);
  smoothed_residual_power_.fill(0.0f);
  high_band_gain_ = 1.0f;
}

void ResidualEchoSuppressor::Process(const AecBlock& capture, const Subtractor::Output& linear,
                                     bool render_active, AecBlock* output) {
  std::array<float, kAecFftSize> frame;
  auto spectrum = [&](AecBlock* previous, const AecBlock& current, AecSpectrum* X) {
    std::copy(previous->begin(), previous->end(), frame.begin());
    std::copy(current.begin(), current.end(), frame.begin() + kAecBlockSize);
    *previous = current;
    fft_.ForwardWindowed(frame, X);
  };
  AecSpectrum Y, E, S;
  spectrum(&previous_capture_, capture, &Y);
  spectrum(&previous_error_, linear.error, &E);
  spectrum(&previous_echo_, linear.echo, &S);
  AecBinArray Y2, E2, S2;
  Y.Power(&Y2);
  E.Power(&E2);
  S.Power(&S2);

  float y_total = 0.0f;
  float e_total = 0.0f;
  float predicted_residual = 0.0f;
  for (size_t f = 0; f < kAecFftBins; ++f) {
    y_total += Y2[f];
    e_total += E2[f];
    predicted_residual += S2[f] / erle_[f];
  }
  // Near-end speech (or a filter that has learnt nothing yet) when the
  // error is a large part of the capture, or well above what the filter's
  // known enhancement leaves: quiet near-end speech under loud echo shows
  // only in the second.
  const bool near_end = e_total > kNearEndErrorShare * y_total ||
                        e_total > kNearEndOverResidual * predicted_residual;
  if (render_active && !near_end) {
    // A ratio of smoothed powers: smoothing the per-block ratio instead
    // would let the blocks where the error happens to be small inflate it.
    for (size_t f = 0; f < kAecFftBins; ++f) {
      erle_capture_power_[f] += kErleSmoothing * (Y2[f] - erle_capture_power_[f]);
      erle_error_power_[f] += kErleSmoothing * (E2[f] - erle_error_power_[f]);
      erle_[f] = erle_error_power_[f] > 0.0f
                     ? std::clamp(erle_capture_power_[f] / erle_error_power_[f], 1.0f, kMaxErle)
                     : 1.0f;
    }
  }

  AecSpectrum out;
  float high_sum = 0.0f;
  for (size_t f = 0; f < kAecFftBins; ++f) {
    const float residual = S2[f] / erle_[f];
    smoothed_residual_power_[f] += kPowerSmoothing * (residual - smoothed_residual_power_[f]);
    smoothed_error_power_[f] += kPowerSmoothing * (E2[f] - smoothed_error_power_[f]);
    float gain = 1.0f;
    const float error_power = std::max(E2[f], smoothed_error_power_[f]);
    if (error_power > 0.0f) {
      const float r = std::max(residual, smoothed_residual_power_[f]);
      gain = std::clamp(1.0f - kOverSuppression * r / error_power, kMinGain, 1.0f);
    }
    out.re[f] = gain * E.re[f];
    out.im[f] = gain * E.im[f];
    if (f >= kHighBandFirstBin)
      high_sum += gain;
  }
  high_band_gain_ = high_sum / static_cast<float>(kAecFftBins - kHighBandFirstBin);

  fft_.Inverse(out, &frame);
  const auto& window = fft_.sqrt_hann();
  for (size_t i = 0; i < kAecBlockSize; ++i) {
    (*output)[i] = overlap_[i] + frame[i] * window[i];
    overlap_[i] = frame[i + kAecBlockSize] * window[i + kAecBlockSize];
  }
}

}  // namespace webrtc
