#ifndef API_AUDIO_AUDIO_FRAME_H_
#define API_AUDIO_AUDIO_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <optional>

namespace webrtc {

// One block of interleaved signed 16-bit audio, normally 10 ms long. A muted
// frame holds no samples of its own: data() reads as silence until
// mutable_data() is asked for, which zeroes the storage first.
class AudioFrame {
 public:
  // 10 ms at 48 kHz for 16 channels, or 10 ms at 96 kHz for 8.
  static constexpr size_t kMaxDataSizeSamples = 7680;
  static constexpr size_t kMaxDataSizeBytes = kMaxDataSizeSamples * sizeof(int16_t);

  enum VADActivity { kVadActive = 0, kVadPassive = 1, kVadUnknown = 2 };
  enum SpeechType {
    kNormalSpeech = 0,
    kPLC = 1,
    kCNG = 2,
    kPLCCNG = 3,
    kCodecPLC = 5,
    kUndefined = 4,
  };

  AudioFrame();
  AudioFrame(const AudioFrame&) = delete;
  AudioFrame& operator=(const AudioFrame&) = delete;

  // Back to the state of a new frame: no samples, unknown types, muted.
  void Reset();
  // Like Reset, but the frame keeps (and shows) its sample storage.
  void ResetWithoutMuting();

  // Sets the whole frame. `data` null makes the frame muted. False, with the
  // frame left as it was, when the block does not fit.
  bool UpdateFrame(uint32_t timestamp, const int16_t* data, size_t samples_per_channel,
                   int sample_rate_hz, SpeechType speech_type, VADActivity vad_activity,
                   size_t num_channels = 1);

  void CopyFrom(const AudioFrame& src);

  // Read access; a muted frame reads as zeros.
  const int16_t* data() const;
  // Write access; unmutes the frame (zeroing the block first if it was muted).
  int16_t* mutable_data();

  void Mute();
  bool muted() const { return muted_; }

  size_t max_16bit_samples() const { return kMaxDataSizeSamples; }
  size_t samples_per_channel() const { return samples_per_channel_; }
  size_t num_channels() const { return num_channels_; }
  int sample_rate_hz() const { return sample_rate_hz_; }
  // Samples in the block over all channels.
  size_t total_samples() const { return samples_per_channel_ * num_channels_; }

  // Sets the layout without touching the samples; false if it does not fit.
  bool SetLayout(size_t samples_per_channel, int sample_rate_hz, size_t num_channels);

  // Length of the block in ms (0 for a frame without a rate).
  int64_t DurationMs() const;

  // RTP timestamp of the first sample.
  uint32_t timestamp_ = 0;
  // Time since the first frame of the stream, in ms; -1 when not known.
  int64_t elapsed_time_ms_ = -1;
  // NTP time of the capture of the first sample; -1 when not known.
  int64_t ntp_time_ms_ = -1;
  size_t samples_per_channel_ = 0;
  int sample_rate_hz_ = 0;
  size_t num_channels_ = 0;
  SpeechType speech_type_ = kUndefined;
  VADActivity vad_activity_ = kVadUnknown;
  std::optional<int64_t> absolute_capture_timestamp_ms_;

 private:
  int16_t data_[kMaxDataSizeSamples];
  bool muted_ = true;
};

}  // namespace webrtc

#endif  // API_AUDIO_AUDIO_FRAME_H_
