#include "modules/audio_processing/aec/subtractor.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

namespace {

constexpr float kCoarseStep = 0.5f;
// Largest refined step, as a share of a full NLMS step.
constexpr float kMaxRefinedStep = 0.5f;
// Refined filter uncertainty: start, floor and growth per block (which
// lets it follow slow echo-path drift).
constexpr float kInitialUncertainty = 1.0f;
constexpr float kMinUncertainty = 1e-6f;
constexpr float kUncertaintyGrowth = 2e-5f;
// Normaliser floor per partition: render below an RMS of 30 adds nothing.
constexpr float kRegularizationPerPartition = kAecFftSize * 30.0f * 30.0f;

// Output selection thresholds, on block energies (RMS 30 and 60).
constexpr float kMinCaptureEnergy = 30.0f * 30.0f * kAecBlockSize;
constexpr float kMinEchoEnergy = 60.0f * 60.0f * kAecBlockSize;
constexpr float kCoarseAdvantage = 0.9f;

// Gain-change detection: the refined error is a scaled copy of its echo
// estimate (near-end speech would be uncorrelated with it) by at least
// this relative gain, in this many blocks in a row.
constexpr float kMinCorrelation = 0.9f;
constexpr float kMinRelativeGain = 0.5f;  // 3.5 dB or more
constexpr int kGainChangeBlocks = 8;
constexpr int kGainChangeHoldoffBlocks = 100;
// The refined filter's own enhancement before its error can be trusted to
// reveal a changed path rather than its own convergence.
constexpr float kConvergedErleDb = 15.0f;

constexpr float kEnergySmoothing = 0.05f;

float Energy(const AecBlock& x) {
  float e = 0.0f;
  for (float v : x)
    e += v * v;
  return e;
}

}  // namespace

Subtractor::Subtractor(size_t partitions) : refined_(partitions), coarse_(partitions) {
  uncertainty_.fill(kInitialUncertainty);
}

void Subtractor::Reset() {
  refined_.Reset();
  coarse_.Reset();
  uncertainty_.fill(kInitialUncertainty);
  smoothed_capture_energy_ = 0.0f;
  smoothed_error_energy_ = 0.0f;
  smoothed_refined_error_energy_ = 0.0f;
  gain_change_run_ = 0;
  gain_change_holdoff_ = 0;
}

void Subtractor::Process(const RenderDelayBuffer& render, size_t delay, const AecBlock& capture,
                         bool adapt, Output* output) {
  AecSpectrum Y;
  std::array<float, kAecFftSize> y;
  AecBlock refined_echo;
  AecBlock coarse_echo;
  refined_.Filter(render, delay, &Y);
  fft_.Inverse(Y, &y);
  std::copy(y.begin() + kAecBlockSize, y.end(), refined_echo.begin());
  coarse_.Filter(render, delay, &Y);
  fft_.Inverse(Y, &y);
  std::copy(y.begin() + kAecBlockSize, y.end(), coarse_echo.begin());

  AecBlock refined_error;
  AecBlock coarse_error;
  for (size_t i = 0; i < kAecBlockSize; ++i) {
    refined_error[i] = capture[i] - refined_echo[i];
    coarse_error[i] = capture[i] - coarse_echo[i];
  }
  Output& out = *output;
  out.capture_energy = Energy(capture);
  out.refined_error_energy = Energy(refined_error);
  out.coarse_error_energy = Energy(coarse_error);
  out.refined_echo_energy = Energy(refined_echo);
  out.coarse_echo_energy = Energy(coarse_echo);
  out.gain_change_detected = false;

  const float e2r = out.refined_error_energy;
  const float e2c = out.coarse_error_energy;
  out.coarse_chosen =
      (e2c < kCoarseAdvantage * e2r && out.capture_energy > kMinCaptureEnergy &&
       (out.coarse_echo_energy > kMinEchoEnergy || out.refined_echo_energy > kMinEchoEnergy)) ||
      (e2r > e2c && e2r > out.capture_energy);
  out.error = out.coarse_chosen ? coarse_error : refined_error;
  out.echo = out.coarse_chosen ? coarse_echo : refined_echo;

  AecBinArray render_power;
  refined_.RenderPower(render, delay, &render_power);
  float total_render_power = 0.0f;
  for (float p : render_power)
    total_render_power += p;
  const bool render_active =
      total_render_power > kRegularizationPerPartition * refined_.partitions() * kAecFftBins;

  if (render_active) {
    smoothed_capture_energy_ += kEnergySmoothing * (out.capture_energy - smoothed_capture_energy_);
    smoothed_error_energy_ +=
        kEnergySmoothing * (std::min(e2r, e2c) - smoothed_error_energy_);
    smoothed_refined_error_energy_ +=
        kEnergySmoothing * (e2r - smoothed_refined_error_energy_);
  }
  if (gain_change_holdoff_ > 0)
    --gain_change_holdoff_;
  if (!adapt || !render_active) {
    gain_change_run_ = 0;
    return;
  }

  DetectGainChange(refined_error, refined_echo, &out);
  if (out.gain_change_detected)
    return;  // the filters were rescaled; this block's errors are stale

  AdaptRefined(render, delay, refined_error, render_power);
  AdaptCoarse(render, delay, coarse_error, render_power);
  // A coarse filter that does worse than the refined one restarts from it,
  // so that it never drifts far on double talk.
  if (e2c > e2r && out.capture_energy > kMinCaptureEnergy)
    coarse_.CopyFrom(refined_);
}

void Subtractor::AdaptCoarse(const RenderDelayBuffer& render, size_t delay,
                             const AecBlock& error, const AecBinArray& render_power) {
  std::array<float, kAecFftSize> e{};
  std::copy(error.begin(), error.end(), e.begin() + kAecBlockSize);
  AecSpectrum E;
  fft_.Forward(e, &E);
  const float regularization = kRegularizationPerPartition * coarse_.partitions();
  AecSpectrum G;
  for (size_t f = 0; f < kAecFftBins; ++f) {
    const float mu = kCoarseStep / (render_power[f] + regularization);
    G.re[f] = mu * E.re[f];
    G.im[f] = mu * E.im[f];
  }
  coarse_.Adapt(render, delay, G);
}

void Subtractor::AdaptRefined(const RenderDelayBuffer& render, size_t delay,
                              const AecBlock& error, const AecBinArray& render_power) {
  std::array<float, kAecFftSize> e{};
  std::copy(error.begin(), error.end(), e.begin() + kAecBlockSize);
  AecSpectrum E;
  fft_.Forward(e, &E);
  const float partitions = static_cast<float>(refined_.partitions());
  const float regularization = kRegularizationPerPartition * partitions;
  AecSpectrum G;
  for (size_t f = 0; f < kAecFftBins; ++f) {
    const float x2 = render_power[f] + regularization;
    const float p = uncertainty_[f];
    // What the filter's uncertainty explains of the error; the rest is
    // noise or near-end speech, which slows the step.
    const float residual = 0.5f * p * x2;
    const float error_power = E.re[f] * E.re[f] + E.im[f] * E.im[f];
    const float unexplained = std::max(error_power - residual, 0.0f);
    const float mu = std::min(p / (residual + unexplained + 1e-9f), kMaxRefinedStep / x2);
    G.re[f] = mu * E.re[f];
    G.im[f] = mu * E.im[f];
    // Each partition sees its own share of the render power, so one step
    // removes about mu * x2 / partitions of its uncertainty.
    uncertainty_[f] = std::clamp(p * (1.0f - mu * x2 / partitions) + kUncertaintyGrowth,
                                 kMinUncertainty, kInitialUncertainty);
  }
  refined_.Adapt(render, delay, G);
}

void Subtractor::DetectGainChange(const AecBlock& error, const AecBlock& echo, Output* output) {
  const float echo_energy = output->refined_echo_energy;
  const float error_energy = output->refined_error_energy;
  float cross = 0.0f;
  for (size_t i = 0; i < kAecBlockSize; ++i)
    cross += error[i] * echo[i];
  const bool refined_converged =
      smoothed_refined_error_energy_ > 0.0f &&
      smoothed_capture_energy_ >
          smoothed_refined_error_energy_ * std::pow(10.0f, kConvergedErleDb / 10.0f);
  // Convergence is asked of the first block of a run only: the changed
  // path itself soon makes the refined filter look unconverged.
  const bool candidate = (refined_converged || gain_change_run_ > 0) && gain_change_holdoff_ == 0 &&
                         echo_energy > kMinEchoEnergy && error_energy > 0.0f &&
                         std::fabs(cross) > kMinCorrelation * std::sqrt(error_energy * echo_energy) &&
                         std::fabs(cross) > kMinRelativeGain * echo_energy;
  if (!candidate) {
    gain_change_run_ = 0;
    return;
  }
  if (++gain_change_run_ < kGainChangeBlocks)
    return;
  // error = (g - 1) * echo: the path's gain is g times the filter's.
  const float gain = std::clamp(1.0f + cross / echo_energy, 0.05f, 20.0f);
  refined_.Scale(gain);
  coarse_.CopyFrom(refined_);
  HandleGainChange();
  gain_change_run_ = 0;
  gain_change_holdoff_ = kGainChangeHoldoffBlocks;
  output->gain_change_detected = true;
}

void Subtractor::HandleDelayChange(int delay_change) {
  refined_.Shift(-delay_change);
  coarse_.Shift(-delay_change);
  // Partitions shifted in are empty: let them learn.
  for (float& p : uncertainty_)
    p = std::max(p, 0.1f);
  gain_change_run_ = 0;
}

void Subtractor::HandleGainChange() {
  for (float& p : uncertainty_)
    p = std::max(p, 0.1f);
}

float Subtractor::erle_db() const {
  if (smoothed_error_energy_ <= 0.0f || smoothed_capture_energy_ <= 0.0f)
    return 0.0f;
  return 10.0f * std::log10(smoothed_capture_energy_ / smoothed_error_energy_);
}

bool Subtractor::converged() const { return erle_db() > 10.0f; }

}  // namespace webrtc
