#ifndef AUDIO_AUDIO_TRANSPORT_IMPL_H_
#define AUDIO_AUDIO_TRANSPORT_IMPL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/audio/audio_frame.h"
#include "api/audio/audio_frame_processor.h"
#include "api/audio/audio_mixer.h"
#include "api/audio/audio_processing.h"
#include "call/audio_sender.h"
#include "common_audio/resampler/include/push_resampler.h"
#include "modules/audio_device/include/audio_device_defines.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// The engine side of the audio device. Capture: each recorded block is
// brought to the rate and channel count the senders encode, run through
// audio processing, then through the factory's frame processor (when there
// is one), and handed to every sending stream. Playout: the mixer's output
// at the device's format, which also feeds audio processing as the echo
// reference.
class AudioTransportImpl : public AudioTransport {
 public:
  // `mixer` is required; `audio_processing` and `frame_processor` may be
  // null. None is owned; all outlive this object.
  AudioTransportImpl(AudioMixer* mixer, AudioProcessing* audio_processing,
                     AudioFrameProcessor* frame_processor);
  ~AudioTransportImpl() override;
  AudioTransportImpl(const AudioTransportImpl&) = delete;
  AudioTransportImpl& operator=(const AudioTransportImpl&) = delete;

  int32_t RecordedDataIsAvailable(const void* audio_data, size_t number_of_frames,
                                  size_t bytes_per_sample, size_t number_of_channels,
                                  uint32_t sample_rate, uint32_t audio_delay_milliseconds,
                                  int32_t clock_drift, uint32_t volume, bool key_pressed,
                                  uint32_t& new_mic_volume) override;  // NOLINT
  int32_t NeedMorePlayData(size_t nSamples, size_t nBytesPerSample, size_t nChannels,
                           uint32_t samplesPerSec, void* audioSamples,
                           size_t& nSamplesOut,  // NOLINT
                           int64_t* elapsed_time_ms, int64_t* ntp_time_ms) override;
  void PullRenderData(int bits_per_sample, int sample_rate, size_t number_of_channels,
                      size_t number_of_frames, void* audio_data, int64_t* elapsed_time_ms,
                      int64_t* ntp_time_ms) override;

  // The streams fed from now on, with the format they want. Reported each
  // time (the rate and channels of the send side matter in the field).
  void UpdateAudioSenders(std::vector<AudioSender*> senders, int send_sample_rate_hz,
                          size_t send_num_channels);
  void SetStereoChannelSwapping(bool enable);

  // Blocks handed to the senders, and the last capture level (0..32767).
  size_t captured_blocks() const;
  int16_t capture_level() const;

 private:
  // Hands a processed block to every sender (a copy each but the last).
  void SendProcessedData(std::unique_ptr<AudioFrame> frame);

  AudioMixer* const mixer_;
  AudioProcessing* const audio_processing_;
  AudioFrameProcessor* const frame_processor_;

  // Capture thread.
  PushResampler<int16_t> capture_resampler_;
  uint32_t capture_timestamp_ = 0;

  // Playout thread.
  AudioFrame mixed_frame_;
  AudioFrame render_frame_;
  PushResampler<int16_t> render_resampler_;

  mutable Mutex capture_lock_;
  std::vector<AudioSender*> senders_;
  int send_sample_rate_hz_ = 8000;
  size_t send_num_channels_ = 1;
  bool swap_stereo_channels_ = false;
  size_t captured_blocks_ = 0;
  int16_t capture_level_ = 0;
};

}  // namespace webrtc

#endif  // AUDIO_AUDIO_TRANSPORT_IMPL_H_
