#ifndef MODULES_MEDIA_PLAYER_PLAYBACK_AUDIO_MIXER_SOURCE_H_
#define MODULES_MEDIA_PLAYER_PLAYBACK_AUDIO_MIXER_SOURCE_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "api/audio/audio_mixer.h"
#include "modules/audio_effecter/ffmpeg_audio_resampler.h"
#include "modules/media_player/media_player_audio_provider.h"
#include "modules/media_player/send_audio_mixer_source.h"
#include "modules/rtp_rtcp/source/rate_statistics.h"

namespace zelk {

// A player's audio in the local playout: pulled every 10 ms by the playout
// mixer, it reads decoded samples from the player, converts them to 16-bit
// at the rate the mixer asks, pushes each block into the player's send
// source (when it publishes) and applies the playout gain.
class PlaybackAudioMixerSource : public webrtc::AudioMixer::Source {
 public:
  static constexpr int kFinished = -10002;
  static constexpr int kNoDecodeBuffer = -10003;

  PlaybackAudioMixerSource(int player_id, int input_rate, int channels, int sample_format,
                           int output_rate, bool enable_sync_fix,
                           MediaPlayerAudioProvider* provider);
  ~PlaybackAudioMixerSource() override;

  bool initialized() const { return initialized_; }
  int channels() const { return channels_; }

  AudioFrameInfo GetAudioFrameWithInfo(int sample_rate_hz,
                                       webrtc::AudioFrame* audio_frame) override;
  int Ssrc() const override { return player_id_; }
  int PreferredSampleRate() const override { return input_rate_; }

  void SetPause(bool pause);
  void SetStopped() { stopped_ = true; }
  void ClearFinished() { finished_ = false; }
  bool finished() const { return finished_; }
  void SetSendSource(std::shared_ptr<SendAudioMixerSource> source);
  std::shared_ptr<SendAudioMixerSource> GetSendSource() const;
  void set_gain(float gain) { gain_ = gain; }
  float gain() const { return gain_; }
  // Mix calls, muted pulls and drops per second.
  void GetRates(int* mix, int* mute, int* drop);

 private:
  int ReadSamples(int16_t* destination);
  void RebuildResampler();

  const int player_id_;
  const int input_rate_;
  const int channels_;
  const int sample_format_;
  const bool enable_sync_fix_;
  MediaPlayerAudioProvider* const provider_;
  bool initialized_ = false;
  std::atomic<float> gain_{1.0f};

  // Playout thread only.
  int input_samples_ = 0;  // per channel per 10 ms
  uint8_t** decode_buffer_ = nullptr;
  int output_rate_;
  int output_samples_;  // per channel per 10 ms
  std::unique_ptr<AudioResampler> resampler_;
  std::vector<uint8_t> resampled_;
  std::vector<int16_t> ring_;
  bool first_chunk_ = true;
  bool rate_changed_ = false;
  int64_t start_ms_ = 0;
  int64_t delivered_samples_ = 0;
  int skip_count_ = 0;
  std::atomic<bool> finished_{false};
  bool error_ = false;

  mutable std::mutex send_lock_;
  std::shared_ptr<SendAudioMixerSource> send_source_;

  std::mutex pause_lock_;
  std::atomic<bool> paused_{false};
  std::atomic<bool> stopped_{false};
  int64_t paused_total_ms_ = 0;
  int64_t pause_start_ms_ = 0;

  std::mutex stats_lock_;
  webrtc::RateStatistics mix_rate_{1000, 1000};
  webrtc::RateStatistics mute_rate_{1000, 1000};
  webrtc::RateStatistics drop_rate_{1000, 1000};
};

}  // namespace zelk

#endif  // MODULES_MEDIA_PLAYER_PLAYBACK_AUDIO_MIXER_SOURCE_H_
