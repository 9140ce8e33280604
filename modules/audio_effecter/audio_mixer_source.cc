/*
 * Buffers pushed 16-bit samples and hands them to a mixer as 10 ms frames. PushAudio appends to
 * buffer_, and GetAudioFrameWithInfo takes one chunk from its front, resampled when the mixer's
 * rate differs from the pushed one and then scaled by gain_. Both work under lock_, as do the
 * setters of format, microphone rate and gain, while the mix switch is an atomic. Mixing starts
 * switched off, so SetMixEnable(true) has to come before a push is kept.
 */
#include "modules/audio_effecter/audio_mixer_source.h"

#include <algorithm>
#include <cmath>

#include "rtc_base/logging.h"

namespace zelk {

// Rounds halves away from zero and clamps while the value is still a float, because converting an
// out-of-range float to int16_t is undefined. With gain 1.5, 30000 becomes 45000 and is stored as
// 32767.
void ApplyGainSaturating(int16_t* samples, size_t count, float gain) {
  for (size_t i = 0; i < count; ++i) {
    const float v = std::round(samples[i] * gain);
    samples[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  }
}

AudioMixerSource::AudioMixerSource(int ssrc, int sample_rate, int channels,
                                   bool send, std::string log_prefix)
    : ssrc_(ssrc),
      send_(send),
      log_prefix_(std::move(log_prefix)),
      sample_rate_(sample_rate),
      channels_(channels),
      mic_sample_rate_(sample_rate) {
  // Samples in 10 ms over all channels together: 48000 Hz with 2 channels gives 960.
  chunk_ = sample_rate * channels / 100;
  RTC_LOG(LS_INFO) << log_prefix_ << "ssrc[" << ssrc_ << "], sample_rate[" << sample_rate
                   << "], channel_num[" << channels << "], send[" << send_ << "]";
}

AudioMixerSource::~AudioMixerSource() {
  RTC_LOG(LS_INFO) << log_prefix_ << "destroy, ssrc[" << ssrc_ << "], send[" << send_ << "]";
}

void AudioMixerSource::SetMixEnable(bool enable) {
  RTC_LOG(LS_INFO) << log_prefix_ << "ssrc[" << ssrc_ << "], mix_enable[" << enable << "]";
  mix_enable_ = enable;
}

void AudioMixerSource::SetFormat(int sample_rate, int channels) {
  RTC_LOG(LS_INFO) << log_prefix_ << "ssrc[" << ssrc_ << "], sample_rate[" << sample_rate
                   << "], channel_num[" << channels << "], send[" << send_ << "]";
  std::lock_guard<std::mutex> lock(lock_);
  // Held samples carry no format of their own; kept across a change, they would be read at the
  // wrong rate or channel count.
  if (sample_rate != sample_rate_ || channels != channels_) buffer_.clear();
  sample_rate_ = sample_rate;
  channels_ = channels;
  chunk_ = sample_rate * channels / 100;
}

void AudioMixerSource::SetMicSampleRate(int rate) {
  RTC_LOG(LS_INFO) << log_prefix_ << "SetMicSampleRate[" << rate << "], send[" << send_
                   << "], ssrc[" << ssrc_ << "]";
  std::lock_guard<std::mutex> lock(lock_);
  mic_sample_rate_ = rate;
}

void AudioMixerSource::set_gain(float gain) {
  std::lock_guard<std::mutex> lock(lock_);
  gain_ = gain;
}

float AudioMixerSource::gain() const {
  std::lock_guard<std::mutex> lock(lock_);
  return gain_;
}

int AudioMixerSource::sample_rate() const {
  std::lock_guard<std::mutex> lock(lock_);
  return sample_rate_;
}

int AudioMixerSource::channels() const {
  std::lock_guard<std::mutex> lock(lock_);
  return channels_;
}

int AudioMixerSource::PushAudio(const int16_t* samples, size_t bytes) {
  std::lock_guard<std::mutex> lock(lock_);
  if (sample_rate_ <= 0 || channels_ <= 0) return -1;
  if (!mix_enable_) {
    // Drops what was held before the switch-off, so that it does not come out late when mixing is
    // turned on again.
    buffer_.clear();
    return 0;
  }
  const size_t count = bytes / sizeof(int16_t);
  // Ten chunks, 4800 samples for 48000 Hz mono. With 4800 held, a push of 480 would reach 5280, so
  // the old samples go first.
  const size_t limit = static_cast<size_t>(chunk_) * 10;
  if (buffer_.size() + count > limit) buffer_.clear();
  buffer_.insert(buffer_.end(), samples, samples + count);
  return static_cast<int>(buffer_.size());
}

webrtc::AudioMixer::Source::AudioFrameInfo AudioMixerSource::GetAudioFrameWithInfo(
    int sample_rate_hz, webrtc::AudioFrame* audio_frame) {
  std::lock_guard<std::mutex> lock(lock_);
  if (sample_rate_ <= 0 || channels_ <= 0 || sample_rate_hz <= 0) {
    return AudioFrameInfo::kError;
  }
  const size_t chunk = static_cast<size_t>(sample_rate_ * channels_ / 100);
  // Less than one chunk mutes this pull but stays in buffer_, where a later push can complete it.
  if (!mix_enable_ || chunk == 0 || buffer_.size() < chunk) return AudioFrameInfo::kMuted;
  const size_t out_per_channel = static_cast<size_t>(sample_rate_hz / 100);
  if (sample_rate_hz == sample_rate_) {
    audio_frame->UpdateFrame(0, buffer_.data(), out_per_channel, sample_rate_hz,
                             webrtc::AudioFrame::kNormalSpeech,
                             webrtc::AudioFrame::kVadActive, channels_);
  } else {
    scratch_.resize(out_per_channel * channels_);
    if (resampler_.InitializeIfNeeded(sample_rate_, sample_rate_hz, channels_) != 0 ||
        resampler_.Resample(buffer_.data(), chunk, scratch_.data(), scratch_.size()) < 0) {
      // The chunk is used up on failure too; otherwise the next pull would meet the same samples
      // again.
      buffer_.erase(buffer_.begin(), buffer_.begin() + chunk);
      return AudioFrameInfo::kError;
    }
    audio_frame->UpdateFrame(0, scratch_.data(), out_per_channel, sample_rate_hz,
                             webrtc::AudioFrame::kNormalSpeech,
                             webrtc::AudioFrame::kVadActive, channels_);
  }
  // UpdateFrame has copied the samples by now, so the front of the buffer can go.
  buffer_.erase(buffer_.begin(), buffer_.begin() + chunk);
  if (gain_ != 1.0f) {
    ApplyGainSaturating(audio_frame->mutable_data(), audio_frame->total_samples(), gain_);
  }
  return AudioFrameInfo::kNormal;
}

int AudioMixerSource::PreferredSampleRate() const {
  std::lock_guard<std::mutex> lock(lock_);
  return send_ ? mic_sample_rate_ : sample_rate_;
}

}  // namespace zelk
