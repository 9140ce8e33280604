#ifndef MODULES_AUDIO_EFFECTER_MUSIC_AUDIO_PLAYER_SOURCE_H_
#define MODULES_AUDIO_EFFECTER_MUSIC_AUDIO_PLAYER_SOURCE_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/audio/audio_mixer.h"
#include "api/scoped_refptr.h"
#include "media/engine/audio_effecter.h"
#include "modules/audio_effecter/audio_file_decoder.h"
#include "modules/audio_effecter/audio_mixer_source.h"
#include "modules/audio_effecter/ffmpeg_audio_resampler.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/thread.h"

namespace soundtouch {
class SoundTouch;
}

namespace zelk {

// Plays one music file into the playout mixer, 10 ms per pull: decoded,
// converted to 16-bit at the asked rate, changed in pitch and speed when
// asked, and pushed into its send source too when it is published. Reports
// start, progress (every 500 ms on its own thread), end and errors.
class MusicAudioPlayerSource : public webrtc::AudioMixer::Source, public rtc::MessageHandler {
 public:
  static constexpr int kFinished = -99;

  MusicAudioPlayerSource(int32_t music_id, const std::string& path, int32_t loop_count,
                         bool loop_forever, int64_t start_ms, int64_t end_ms, int output_rate,
                         bool pace_music, rtc::scoped_refptr<webrtc::MusicPlayObserver> observer);
  ~MusicAudioPlayerSource() override;

  bool ready() const { return ready_; }
  int channels() const { return channels_; }
  int64_t duration_ms() const { return duration_ms_; }

  void SetStopped() { stopped_ = true; }
  void SetPause(bool pause);
  void SetPitch(float octaves);
  void SetSpeed(float speed);
  void Seek(int64_t ms);
  // Owned by the effecter; null detaches.
  void SetSendSource(AudioMixerSource* source);
  AudioMixerSource* GetSendSource();
  void SetObserver(rtc::scoped_refptr<webrtc::MusicPlayObserver> observer);
  int64_t GetPosition() const;
  void set_volume(float volume) { volume_ = volume; }

  AudioFrameInfo GetAudioFrameWithInfo(int sample_rate_hz, webrtc::AudioFrame* frame) override;
  int Ssrc() const override { return music_id_; }
  int PreferredSampleRate() const override { return sample_rate_; }

  void OnMessage(rtc::Message* msg) override;

 private:
  // One 10 ms chunk of output into `out`: its bytes, or a negative code.
  int ReadChunk(int16_t* out);
  // Appends converted samples to the FIFO, through SoundTouch when pitch or
  // speed ask for it.
  void Append(const int16_t* samples, size_t frames);
  void ApplyOutputRate(int rate);
  rtc::scoped_refptr<webrtc::MusicPlayObserver> observer();

  std::atomic<float> volume_{1.0f};
  const int32_t music_id_;
  bool ready_ = false;
  int sample_rate_ = 0;
  int channels_ = 0;
  AVSampleFormat sample_format_ = AV_SAMPLE_FMT_NONE;
  int64_t duration_ms_ = -1;
  int file_samples_10ms_ = 0;
  int output_rate_;
  int output_samples_10ms_;
  uint8_t** decode_buffer_ = nullptr;
  const bool pace_music_;
  int break_count_ = 0;

  std::unique_ptr<AudioFileDecoder> decoder_;
  std::unique_ptr<AudioResampler> resampler_;
  std::vector<int16_t> resample_buffer_;
  std::vector<int16_t> fifo_;
  size_t fifo_read_ = 0;  // samples already taken from the front
  std::vector<int16_t> chunk_buffer_;
  std::vector<float> float_in_;
  std::vector<float> float_out_;

  int64_t start_time_ms_ = 0;
  int64_t delivered_samples_ = 0;
  bool started_ = false;
  std::mutex observer_lock_;
  rtc::scoped_refptr<webrtc::MusicPlayObserver> observer_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> failed_{false};

  std::mutex send_lock_;
  AudioMixerSource* send_source_ = nullptr;
  bool send_format_stale_ = false;

  std::atomic<bool> paused_{false};
  int64_t pause_start_ms_ = 0;
  std::atomic<int64_t> paused_total_ms_{0};
  int64_t last_reported_ms_ = -1;
  std::atomic<bool> stopped_{false};

  std::mutex soundtouch_lock_;
  std::unique_ptr<soundtouch::SoundTouch> soundtouch_;
  float pitch_ = 0.0f;
  float speed_ = 1.0f;

  // Last: stopped first, so the timer never runs on a half-destroyed source.
  std::unique_ptr<rtc::Thread> thread_;
};

}  // namespace zelk

#endif  // MODULES_AUDIO_EFFECTER_MUSIC_AUDIO_PLAYER_SOURCE_H_
