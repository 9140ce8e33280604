#ifndef MODULES_AUDIO_EFFECTER_AUDIO_MIXER_SOURCE_H_
#define MODULES_AUDIO_EFFECTER_AUDIO_MIXER_SOURCE_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "api/audio/audio_mixer.h"
#include "common_audio/resampler/include/push_resampler.h"

namespace zelk {

// A mixer source fed by pushes: 16-bit interleaved samples come in at any
// block size (the microphone, a player's or a music's playout, external
// audio) and leave in 10 ms frames at the rate the mixer asks, with a gain
// that saturates. At most 100 ms are held; a push that would pass it
// empties the buffer first, so the newest audio wins.
//
// PushAudio and GetAudioFrameWithInfo may come from different threads (the
// playout and the capture thread); one mutex serialises them.
class AudioMixerSource : public webrtc::AudioMixer::Source {
 public:
  // `log_prefix` starts every log line ("mediaplayer " for the players).
  AudioMixerSource(int ssrc, int sample_rate, int channels, bool send,
                   std::string log_prefix = "");
  ~AudioMixerSource() override;

  void SetMixEnable(bool enable);
  bool mix_enable() const { return mix_enable_; }
  // The format of what is pushed from now on.
  void SetFormat(int sample_rate, int channels);
  // The rate a send source asks the mixer for: the microphone's, so that
  // the mix comes out at the microphone block's rate.
  void SetMicSampleRate(int rate);

  // Appends `bytes` of samples; returns the samples held, -1 for a bad
  // format, 0 (and empties) while mixing is off.
  int PushAudio(const int16_t* samples, size_t bytes);

  void set_gain(float gain);
  float gain() const;

  AudioFrameInfo GetAudioFrameWithInfo(int sample_rate_hz,
                                       webrtc::AudioFrame* audio_frame) override;
  int Ssrc() const override { return ssrc_; }
  int PreferredSampleRate() const override;

  int sample_rate() const;
  int channels() const;

 private:
  const int ssrc_;
  const bool send_;
  const std::string log_prefix_;
  std::atomic<bool> mix_enable_{false};
  std::atomic<int> chunk_{0};

  mutable std::mutex lock_;
  float gain_ = 1.0f;
  int sample_rate_;
  int channels_;
  int mic_sample_rate_;
  std::vector<int16_t> buffer_;
  std::vector<int16_t> scratch_;
  webrtc::PushResampler<int16_t> resampler_;
};

// Scales interleaved samples by `gain`, clamped to the 16-bit range.
void ApplyGainSaturating(int16_t* samples, size_t count, float gain);

}  // namespace zelk

#endif  // MODULES_AUDIO_EFFECTER_AUDIO_MIXER_SOURCE_H_
