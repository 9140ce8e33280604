#include "api/audio/audio_frame.h"

#include <cstring>

namespace webrtc {
namespace {
// What data() of a muted frame points at.
const int16_t kZeroSamples[AudioFrame::kMaxDataSizeSamples] = {};
}  // namespace

AudioFrame::AudioFrame() {
  // The storage stays uninitialised until a frame is unmuted; muted reads go
  // to kZeroSamples, so no garbage can leak out.
}

void AudioFrame::Reset() {
  ResetWithoutMuting();
  muted_ = true;
}

void AudioFrame::ResetWithoutMuting() {
  timestamp_ = 0;
  elapsed_time_ms_ = -1;
  ntp_time_ms_ = -1;
  samples_per_channel_ = 0;
  sample_rate_hz_ = 0;
  num_channels_ = 0;
  speech_type_ = kUndefined;
  vad_activity_ = kVadUnknown;
  absolute_capture_timestamp_ms_.reset();
}

bool AudioFrame::SetLayout(size_t samples_per_channel, int sample_rate_hz, size_t num_channels) {
  if (sample_rate_hz < 0 || num_channels == 0 ||
      samples_per_channel > kMaxDataSizeSamples / num_channels) {
    return false;
  }
  samples_per_channel_ = samples_per_channel;
  sample_rate_hz_ = sample_rate_hz;
  num_channels_ = num_channels;
  return true;
}

bool AudioFrame::UpdateFrame(uint32_t timestamp, const int16_t* data, size_t samples_per_channel,
                             int sample_rate_hz, SpeechType speech_type, VADActivity vad_activity,
                             size_t num_channels) {
  if (sample_rate_hz < 0 || num_channels == 0 ||
      samples_per_channel > kMaxDataSizeSamples / num_channels) {
    return false;
  }
  timestamp_ = timestamp;
  samples_per_channel_ = samples_per_channel;
  sample_rate_hz_ = sample_rate_hz;
  speech_type_ = speech_type;
  vad_activity_ = vad_activity;
  num_channels_ = num_channels;
  if (data) {
    std::memcpy(data_, data, sizeof(int16_t) * samples_per_channel * num_channels);
    muted_ = false;
  } else {
    muted_ = true;
  }
  return true;
}

void AudioFrame::CopyFrom(const AudioFrame& src) {
  if (this == &src) return;
  timestamp_ = src.timestamp_;
  elapsed_time_ms_ = src.elapsed_time_ms_;
  ntp_time_ms_ = src.ntp_time_ms_;
  samples_per_channel_ = src.samples_per_channel_;
  sample_rate_hz_ = src.sample_rate_hz_;
  num_channels_ = src.num_channels_;
  speech_type_ = src.speech_type_;
  vad_activity_ = src.vad_activity_;
  absolute_capture_timestamp_ms_ = src.absolute_capture_timestamp_ms_;
  muted_ = src.muted_;
  if (!muted_) {
    std::memcpy(data_, src.data_, sizeof(int16_t) * samples_per_channel_ * num_channels_);
  }
}

const int16_t* AudioFrame::data() const { return muted_ ? kZeroSamples : data_; }

int16_t* AudioFrame::mutable_data() {
  if (muted_) {
    std::memset(data_, 0, kMaxDataSizeBytes);
    muted_ = false;
  }
  return data_;
}

void AudioFrame::Mute() { muted_ = true; }

int64_t AudioFrame::DurationMs() const {
  if (sample_rate_hz_ <= 0) return 0;
  return static_cast<int64_t>(samples_per_channel_) * 1000 / sample_rate_hz_;
}

}  // namespace webrtc
