#ifndef MODULES_AUDIO_PROCESSING_IMPL_AUDIO_PROCESSING_IMPL_H_
#define MODULES_AUDIO_PROCESSING_IMPL_AUDIO_PROCESSING_IMPL_H_

#include <cstdint>
#include <memory>
#include <string>

#include "modules/audio_processing/agc2/adaptive/gain_controller2.h"
#include "modules/audio_processing/agc2/audio_dn2.h"
#include "modules/audio_processing/impl/aec_dump.h"
#include "modules/audio_processing/impl/audio_buffer.h"
#include "modules/audio_processing/impl/echo_control_mobile.h"
#include "modules/audio_processing/impl/gain_control_impl.h"
#include "modules/audio_processing/impl/high_pass_filter.h"
#include "modules/audio_processing/impl/noise_suppressor.h"
#include "modules/audio_processing/impl/transient_suppressor.h"
#include "modules/audio_processing/impl/voice_detection.h"
#include "modules/audio_processing/include/audio_processing.h"
#include "modules/audio_processing/include/echo_control.h"
#include "modules/audio_processing/om_lsa/noise_suppressor_lsa.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// The audio processing module: runs each 10 ms capture block through the
// configured processors and keeps the render signal as the echo reference.
//
// Capture order: pre-amplifier, high-pass filter, echo canceller analysis,
// OM-LSA noise suppressor (when chosen), echo canceller (the full one from
// the factory, or the mobile branch), transient suppressor, platform noise
// suppressor (when chosen), voice detection, gain controller 1, gain
// controller 2, speech-dependent attenuator, capture post gain. Processors are rebuilt when their settings or the stream format
// change.
//
// Locks: render work under mutex_render_, capture work under
// mutex_capture_, configuration under both (always render first).
class AudioProcessingImpl : public AudioProcessing {
 public:
  // `echo_control_factory` may be null: then no full echo canceller runs.
  explicit AudioProcessingImpl(std::unique_ptr<EchoControlFactory> echo_control_factory);

  void ApplyConfig(const Config& config) override;
  Config GetConfig() const override;
  int Initialize() override;

  int ProcessStream(const int16_t* src, const StreamConfig& input_config,
                    const StreamConfig& output_config, int16_t* dest) override;
  int ProcessStream(const float* const* src, const StreamConfig& input_config,
                    const StreamConfig& output_config, float* const* dest) override;
  int ProcessReverseStream(const int16_t* src, const StreamConfig& input_config,
                           const StreamConfig& output_config, int16_t* dest) override;
  int ProcessReverseStream(const float* const* src, const StreamConfig& input_config,
                           const StreamConfig& output_config, float* const* dest) override;

  int set_stream_delay_ms(int delay_ms) override;
  int stream_delay_ms() const override;
  void set_stream_analog_level(int level) override;
  int recommended_stream_analog_level() const override;

  bool CreateAndAttachAecDump(const std::string& file_name, int64_t max_log_size_bytes) override;
  void DetachAecDump() override;

  AudioProcessingStats GetStatistics() override;

  // What runs now, for tests and logs.
  bool echo_controller_active() const;
  bool mobile_echo_controller_active() const;
  // The platform noise suppressor.
  bool noise_suppressor_active() const;
  bool om_lsa_noise_suppressor_active() const;
  bool audio_dn2_active() const;
  bool gain_controller2_active() const;
  // The second gain controller's adaptive levels of the last block.
  AdaptiveLevels GetAdaptiveLevels() const;

 protected:
  ~AudioProcessingImpl() override;

 private:
  static Config Sanitize(const Config& config, const Config& previous);
  static int ValidateStream(const StreamConfig& input, const StreamConfig& output);

  // All under both locks.
  void InitializeLocked();
  void InitializeHighPassFilter();
  void InitializeEchoController();
  void InitializeNoiseSuppressor();
  void InitializeTransientSuppressor();
  void InitializeVoiceDetection();
  void InitializeGainController1();
  void InitializeGainController2();
  void LogEnableState() const;
  // Without an echo canceller the counters read 0.
  void ResetEchoCounters();

  // Takes the locks itself; rebuilds the processors for a new format.
  void MaybeInitializeCapture(const StreamConfig& input_config);
  // Under the capture lock.
  void ProcessCaptureStreamLocked();
  // Under the render lock; takes the capture lock.
  void FeedRenderToEchoControl();

  const std::unique_ptr<EchoControlFactory> echo_control_factory_;

  mutable Mutex mutex_render_;
  mutable Mutex mutex_capture_;

  Config config_;
  StreamConfig capture_format_{kSampleRate16kHz, 1};
  StreamConfig render_format_{kSampleRate16kHz, 1};

  std::unique_ptr<AudioBuffer> capture_buffer_;
  std::unique_ptr<AudioBuffer> render_buffer_;

  std::unique_ptr<HighPassFilter> high_pass_filter_;
  std::unique_ptr<EchoControl> echo_controller_;
  std::unique_ptr<EchoControlMobile> echo_control_mobile_;
  std::unique_ptr<NoiseSuppressor> noise_suppressor_;
  std::unique_ptr<NoiseSuppressorLsa> noise_suppressor_lsa_;
  std::unique_ptr<TransientSuppressor> transient_suppressor_;
  std::unique_ptr<VoiceDetection> voice_detection_;
  std::unique_ptr<GainControlImpl> gain_control_;
  std::unique_ptr<GainController2> gain_controller2_;
  std::unique_ptr<AudioDn2> audio_dn2_;

  std::unique_ptr<AecDump> aec_dump_;

  int stream_delay_ms_ = 0;
  int analog_level_ = 255;
  bool analog_level_changed_ = false;
  AudioProcessingStats stats_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_IMPL_AUDIO_PROCESSING_IMPL_H_
