/*
 * Removes echo from one block per capture channel, in place. Each channel's subtractor takes off
 * the linear echo and its suppressor then treats what is left, guided by whether the render is
 * loud enough to matter. Smoothed energies of the first channel feed the reported ratios.
 */
#include "modules/audio_processing/aec/echo_remover.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

namespace {

constexpr float kSmoothing = 0.02f;
// Render below an RMS of 30 counts as silent.
constexpr float kActiveRenderEnergy = 30.0f * 30.0f * kAecBlockSize;

float Energy(const AecBlock& x) {
  float e = 0.0f;
  for (float v : x)
    e += v * v;
  return e;
}

}  // namespace

EchoRemover::EchoRemover(size_t num_capture_channels)
    : channels_(std::max<size_t>(1, num_capture_channels)) {}

bool EchoRemover::ProcessCapture(const RenderDelayBuffer& render, size_t delay,
                                 bool echo_path_gain_change, bool capture_saturated,
                                 std::vector<AecBlock>* capture) {
  // The loudest block within the filter's span decides, since any one of them can still cause echo
  // now.
  float aligned_render_energy = 0.0f;
  for (size_t k = 0; k < kFilterPartitions; ++k)
    aligned_render_energy = std::max(aligned_render_energy, Energy(render.Block(delay + k)));
  const bool render_active = aligned_render_energy > kActiveRenderEnergy;

  bool gain_change_detected = false;
  Subtractor::Output linear;
  const size_t n = std::min(capture->size(), channels_.size());
  for (size_t c = 0; c < n; ++c) {
    Channel& channel = channels_[c];
    AecBlock& block = (*capture)[c];
    // Must come before Process, so that this block is already handled with the change known.
    if (echo_path_gain_change)
      channel.subtractor.HandleGainChange();
    channel.subtractor.Process(render, delay, block, !capture_saturated, &linear);
    if (linear.coarse_chosen)
      ++coarse_filter_selections_;
    gain_change_detected |= linear.gain_change_detected;
    const float capture_energy = linear.capture_energy;
    channel.suppressor.Process(block, linear, render_active, &block);
    // Silent render is skipped, as it would pull the echo ratios towards those of near-end speech
    // alone.
    if (c == 0 && render_active) {
      render_energy_ += kSmoothing * (Energy(render.Block(0)) - render_energy_);
      capture_energy_ += kSmoothing * (capture_energy - capture_energy_);
      // The suppressor has overwritten block by now, so this is the output's energy.
      output_energy_ += kSmoothing * (Energy(block) - output_energy_);
    }
  }
  return gain_change_detected;
}

void EchoRemover::HandleDelayChange(int delay_change) {
  for (Channel& channel : channels_)
    channel.subtractor.HandleDelayChange(delay_change);
}

float EchoRemover::high_band_gain(size_t channel) const {
  return channel < channels_.size() ? channels_[channel].suppressor.high_band_gain() : 1.0f;
}

void EchoRemover::GetMetrics(EchoControl::Metrics* metrics) const {
  auto ratio_db = [](float num, float den) {
    // Before any active render the energies are zero; 0 dB is reported instead of an infinity or
    // NaN.
    if (num <= 0.0f || den <= 0.0f)
      return 0.0;
    return 10.0 * std::log10(static_cast<double>(num) / den);
  };
  metrics->echo_return_loss = ratio_db(render_energy_, capture_energy_);
  metrics->echo_return_loss_enhancement = ratio_db(capture_energy_, output_energy_);
  metrics->coarse_filter_selections = coarse_filter_selections_;
}

}  // namespace webrtc
