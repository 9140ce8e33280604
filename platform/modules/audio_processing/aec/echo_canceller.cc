#include "modules/audio_processing/aec/echo_canceller.h"

#include <algorithm>
#include <cmath>

#include "modules/audio_processing/impl/audio_buffer.h"
#include "rtc_base/logging.h"

namespace webrtc {

namespace {

// Band samples between a capture sample entering and leaving the block
// path: one block of framing, one of the suppressor's overlap.
constexpr size_t kBandLatency = 2 * kAecBlockSize;

bool Saturated(const AudioBuffer& audio) {
  for (size_t c = 0; c < audio.num_channels(); ++c) {
    const float* x = audio.channels()[c];
    for (size_t i = 0; i < audio.num_frames(); ++i)
      if (std::fabs(x[i]) >= EchoCanceller::kSaturationLevel)
        return true;
  }
  return false;
}

// The filters keep what they learn: a single non-finite or out-of-range
// sample would poison them for good, so such samples become silence or
// full scale before they get there.
float Sanitized(float x) { return std::isfinite(x) ? std::clamp(x, -32768.0f, 32767.0f) : 0.0f; }

}  // namespace

EchoCanceller::EchoCanceller(int sample_rate_hz, size_t num_render_channels,
                             size_t num_capture_channels)
    : sample_rate_hz_(sample_rate_hz),
      num_capture_channels_(std::max<size_t>(1, num_capture_channels)),
      render_splitter_(sample_rate_hz, 0),
      block_processor_(num_capture_channels_),
      capture_in_(num_capture_channels_),
      capture_out_(num_capture_channels_, std::vector<float>(kAecBlockSize, 0.0f)),
      blocks_(num_capture_channels_) {
  for (size_t c = 0; c < num_capture_channels_; ++c)
    capture_splitters_.emplace_back(sample_rate_hz, kBandLatency);
  RTC_LOG(LS_INFO) << "Echo canceller: " << sample_rate_hz << " Hz, " << num_render_channels
                   << " render and " << num_capture_channels_ << " capture channels";
}

EchoCanceller::~EchoCanceller() = default;

size_t EchoCanceller::latency_samples() const { return capture_splitters_[0].delay(); }

void EchoCanceller::AnalyzeRender(AudioBuffer* render) {
  if (render == nullptr || render->sample_rate_hz() != sample_rate_hz_ ||
      render->num_channels() == 0)
    return;
  // The render may have any channel count; the canceller hears its mix.
  const size_t frames = render->num_frames();
  std::vector<float> mono(frames, 0.0f);
  for (size_t c = 0; c < render->num_channels(); ++c)
    for (size_t i = 0; i < frames; ++i)
      mono[i] += Sanitized(render->channels()[c][i]);
  const float scale = 1.0f / static_cast<float>(render->num_channels());
  for (float& v : mono)
    v *= scale;

  std::array<float, kAecBandFrameSize> band;
  render_splitter_.Analyze(mono.data(), band.data());
  render_band_.insert(render_band_.end(), band.begin(), band.end());
  size_t used = 0;
  AecBlock block;
  for (; used + kAecBlockSize <= render_band_.size(); used += kAecBlockSize) {
    std::copy(render_band_.begin() + used, render_band_.begin() + used + kAecBlockSize,
              block.begin());
    block_processor_.BufferRender(block);
  }
  render_band_.erase(render_band_.begin(), render_band_.begin() + used);
}

void EchoCanceller::AnalyzeCapture(AudioBuffer* capture) {
  if (capture != nullptr)
    capture_saturated_ = capture_saturated_ || Saturated(*capture);
}

void EchoCanceller::ProcessCapture(AudioBuffer* capture, bool level_change) {
  if (capture == nullptr || capture->sample_rate_hz() != sample_rate_hz_ ||
      capture->num_channels() != num_capture_channels_)
    return;
  const bool saturated = capture_saturated_ || Saturated(*capture);
  capture_saturated_ = false;

  std::array<float, kAecBandFrameSize> band;
  for (size_t c = 0; c < num_capture_channels_; ++c) {
    float* x = capture->channels()[c];
    for (size_t i = 0; i < capture->num_frames(); ++i)
      x[i] = Sanitized(x[i]);
    capture_splitters_[c].Analyze(x, band.data());
    capture_in_[c].insert(capture_in_[c].end(), band.begin(), band.end());
  }
  size_t used = 0;
  for (; used + kAecBlockSize <= capture_in_[0].size(); used += kAecBlockSize) {
    for (size_t c = 0; c < num_capture_channels_; ++c)
      std::copy(capture_in_[c].begin() + used, capture_in_[c].begin() + used + kAecBlockSize,
                blocks_[c].begin());
    block_processor_.ProcessCapture(level_change, saturated, &blocks_);
    for (size_t c = 0; c < num_capture_channels_; ++c)
      capture_out_[c].insert(capture_out_[c].end(), blocks_[c].begin(), blocks_[c].end());
  }
  for (size_t c = 0; c < num_capture_channels_; ++c) {
    capture_in_[c].erase(capture_in_[c].begin(), capture_in_[c].begin() + used);
    // The output queue starts one block ahead, so a frame is always ready;
    // the padding only guards against a broken invariant.
    if (capture_out_[c].size() < kAecBandFrameSize)
      capture_out_[c].resize(kAecBandFrameSize, 0.0f);
    capture_splitters_[c].Synthesize(capture_out_[c].data(), block_processor_.high_band_gain(c),
                                     capture->channels()[c]);
    capture_out_[c].erase(capture_out_[c].begin(), capture_out_[c].begin() + kAecBandFrameSize);
  }
}

EchoControl::Metrics EchoCanceller::GetMetrics() const {
  Metrics metrics;
  block_processor_.GetMetrics(&metrics);
  return metrics;
}

void EchoCanceller::SetAudioBufferDelay(int delay_ms) {
  // The canceller finds the delay itself; the reported one is kept for logs.
  if (delay_ms != audio_buffer_delay_ms_)
    RTC_LOG(LS_VERBOSE) << "Echo canceller: reported audio buffer delay " << delay_ms << " ms";
  audio_buffer_delay_ms_ = delay_ms;
}

std::unique_ptr<EchoControl> EchoCancellerFactory::Create(int sample_rate_hz,
                                                          size_t num_render_channels,
                                                          size_t num_capture_channels) {
  if (sample_rate_hz != 8000 && sample_rate_hz != 16000 && sample_rate_hz != 32000 &&
      sample_rate_hz != 48000) {
    RTC_LOG(LS_ERROR) << "Echo canceller: unsupported rate " << sample_rate_hz;
    return nullptr;
  }
  return std::make_unique<EchoCanceller>(sample_rate_hz, num_render_channels,
                                         num_capture_channels);
}

}  // namespace webrtc
