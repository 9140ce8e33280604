#include "modules/audio_processing/impl/audio_buffer.h"

#include <algorithm>
#include <cmath>

#include "rtc_base/checks.h"

namespace webrtc {

namespace {

// A NaN from a caller or a processor becomes silence: left alone it would
// spread through every filter state, and converting it is undefined.
int16_t Saturate(float sample) {
  if (std::isnan(sample))
    return 0;
  const float r = std::nearbyint(sample);
  if (r >= 32767.0f)
    return 32767;
  if (r <= -32768.0f)
    return -32768;
  return static_cast<int16_t>(r);
}

float ClampToUnit(float sample) {
  return std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
}

}  // namespace

AudioBuffer::AudioBuffer(int sample_rate_hz, size_t num_channels)
    : sample_rate_hz_(sample_rate_hz),
      num_channels_(num_channels),
      num_frames_(static_cast<size_t>(std::max(0, sample_rate_hz / 100))),
      data_(num_channels, std::vector<float>(num_frames_, 0.0f)) {
  for (auto& channel : data_)
    pointers_.push_back(channel.data());
}

void AudioBuffer::CopyFrom(const int16_t* interleaved, const StreamConfig& config) {
  RTC_CHECK(config.num_channels() == num_channels_ && config.num_frames() == num_frames_);
  for (size_t i = 0; i < num_frames_; ++i)
    for (size_t c = 0; c < num_channels_; ++c)
      data_[c][i] = interleaved[i * num_channels_ + c];
}

void AudioBuffer::CopyFrom(const float* const* data, const StreamConfig& config) {
  RTC_CHECK(config.num_channels() == num_channels_ && config.num_frames() == num_frames_);
  for (size_t c = 0; c < num_channels_; ++c)
    for (size_t i = 0; i < num_frames_; ++i)
      data_[c][i] = ClampToUnit(data[c][i]) * 32768.0f;
}

void AudioBuffer::DownmixTo(std::vector<float>* mono) const {
  mono->assign(num_frames_, 0.0f);
  if (num_channels_ == 0)
    return;
  for (size_t c = 0; c < num_channels_; ++c)
    for (size_t i = 0; i < num_frames_; ++i)
      (*mono)[i] += data_[c][i];
  const float scale = 1.0f / static_cast<float>(num_channels_);
  for (float& s : *mono)
    s *= scale;
}

void AudioBuffer::CopyTo(const StreamConfig& config, int16_t* interleaved) const {
  RTC_CHECK(config.num_frames() == num_frames_);
  const size_t out_channels = config.num_channels();
  RTC_CHECK(out_channels == num_channels_ || out_channels == 1);
  if (out_channels == num_channels_) {
    for (size_t i = 0; i < num_frames_; ++i)
      for (size_t c = 0; c < num_channels_; ++c)
        interleaved[i * num_channels_ + c] = Saturate(data_[c][i]);
    return;
  }
  std::vector<float> mono;
  DownmixTo(&mono);
  for (size_t i = 0; i < num_frames_; ++i)
    interleaved[i] = Saturate(mono[i]);
}

void AudioBuffer::CopyTo(const StreamConfig& config, float* const* data) const {
  RTC_CHECK(config.num_frames() == num_frames_);
  const size_t out_channels = config.num_channels();
  RTC_CHECK(out_channels == num_channels_ || out_channels == 1);
  constexpr float kScale = 1.0f / 32768.0f;
  if (out_channels == num_channels_) {
    for (size_t c = 0; c < num_channels_; ++c)
      for (size_t i = 0; i < num_frames_; ++i)
        data[c][i] = ClampToUnit(data_[c][i] * kScale);
    return;
  }
  std::vector<float> mono;
  DownmixTo(&mono);
  for (size_t i = 0; i < num_frames_; ++i)
    data[0][i] = ClampToUnit(mono[i] * kScale);
}

}  // namespace webrtc
