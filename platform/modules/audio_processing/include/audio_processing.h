#ifndef MODULES_AUDIO_PROCESSING_INCLUDE_AUDIO_PROCESSING_H_
#define MODULES_AUDIO_PROCESSING_INCLUDE_AUDIO_PROCESSING_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "modules/audio_processing/include/audio_processing_statistics.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

// Rate and channel count of one side of a processing call. A stream carries
// 10 ms per call: sample_rate_hz / 100 frames per channel.
class StreamConfig {
 public:
  StreamConfig(int sample_rate_hz = 0, size_t num_channels = 0)
      : sample_rate_hz_(sample_rate_hz), num_channels_(num_channels) {}

  int sample_rate_hz() const { return sample_rate_hz_; }
  size_t num_channels() const { return num_channels_; }
  size_t num_frames() const {
    return sample_rate_hz_ > 0 ? static_cast<size_t>(sample_rate_hz_ / 100) : 0;
  }
  size_t num_samples() const { return num_frames() * num_channels_; }

  bool operator==(const StreamConfig& other) const {
    return sample_rate_hz_ == other.sample_rate_hz_ && num_channels_ == other.num_channels_;
  }
  bool operator!=(const StreamConfig& other) const { return !(*this == other); }

 private:
  int sample_rate_hz_;
  size_t num_channels_;
};

// The capture-path audio processing (echo cancellation, gain control, noise
// suppression, ...) the voice engine runs every captured 10 ms block through,
// with the played-out signal as the echo reference.
//
// The default bodies do nothing and report kUnsupportedFunctionError, so that
// stand-ins (a factory without processing, tests) need override only what
// they use; AudioProcessingImpl implements all of it.
class AudioProcessing : public rtc::RefCountInterface {
 public:
  enum Error {
    kNoError = 0,
    kUnspecifiedError = -1,
    kNullPointerError = -5,
    kBadParameterError = -6,
    kBadSampleRateError = -7,
    kBadDataLengthError = -8,
    kBadNumberChannelsError = -9,
    kFileError = -10,
    kUnsupportedFunctionError = -11,
    kStreamParameterNotSetError = -12,
    kBadStreamParameterWarning = -13,
  };

  enum NativeRate {
    kSampleRate8kHz = 8000,
    kSampleRate16kHz = 16000,
    kSampleRate32kHz = 32000,
    kSampleRate48kHz = 48000,
  };

  static constexpr int kMaxStreamDelayMs = 500;

  struct Config {
    struct PreAmplifier {
      bool enabled = false;
      float fixed_gain_factor = 1.0f;
      bool operator==(const PreAmplifier& o) const {
        return enabled == o.enabled && fixed_gain_factor == o.fixed_gain_factor;
      }
    } pre_amplifier;

    struct CaptureLevelAdjustment {
      bool enabled = false;
      float pre_gain_factor = 1.0f;
      float post_gain_factor = 1.0f;
      bool operator==(const CaptureLevelAdjustment& o) const {
        return enabled == o.enabled && pre_gain_factor == o.pre_gain_factor &&
               post_gain_factor == o.post_gain_factor;
      }
    } capture_level_adjustment;

    struct HighPassFilter {
      bool enabled = false;
      bool operator==(const HighPassFilter& o) const { return enabled == o.enabled; }
    } high_pass_filter;

    struct EchoCanceller {
      bool enabled = false;
      // The light canceller for handsets instead of the full one.
      bool mobile_mode = false;
      bool operator==(const EchoCanceller& o) const {
        return enabled == o.enabled && mobile_mode == o.mobile_mode;
      }
    } echo_canceller;

    struct NoiseSuppression {
      // A fixed underlying type, so that a wrong number read from settings is a
      // value to reject rather than undefined.
      enum Level : int { kLow = 0, kModerate = 1, kHigh = 2, kVeryHigh = 3 };
      bool enabled = false;
      Level level = kModerate;
      // The OM-LSA suppressor instead of the platform one, when its gain
      // table at noise_suppression_omlsa_path loads.
      bool noise_suppression_omlsa = false;
      std::string noise_suppression_omlsa_path;
      bool operator==(const NoiseSuppression& o) const {
        return enabled == o.enabled && level == o.level &&
               noise_suppression_omlsa == o.noise_suppression_omlsa &&
               noise_suppression_omlsa_path == o.noise_suppression_omlsa_path;
      }
    } noise_suppression;

    struct TransientSuppression {
      bool enabled = false;
      bool operator==(const TransientSuppression& o) const { return enabled == o.enabled; }
    } transient_suppression;

    struct VoiceDetection {
      bool enabled = false;
      bool operator==(const VoiceDetection& o) const { return enabled == o.enabled; }
    } voice_detection;

    struct GainController1 {
      enum Mode : int { kAdaptiveAnalog = 0, kAdaptiveDigital = 1, kFixedDigital = 2 };
      bool enabled = false;
      Mode mode = kAdaptiveDigital;
      // Target peak level below full scale, 0 .. 31 (3 means -3 dBFS).
      int target_level_dbfs = 3;
      // Largest digital gain, 0 .. 90 dB.
      int compression_gain_db = 9;
      bool enable_limiter = true;
      int analog_level_minimum = 0;
      int analog_level_maximum = 255;
      bool operator==(const GainController1& o) const {
        return enabled == o.enabled && mode == o.mode &&
               target_level_dbfs == o.target_level_dbfs &&
               compression_gain_db == o.compression_gain_db &&
               enable_limiter == o.enable_limiter &&
               analog_level_minimum == o.analog_level_minimum &&
               analog_level_maximum == o.analog_level_maximum;
      }
    } gain_controller1;

    struct GainController2 {
      bool enabled = false;
      struct FixedDigital {
        float gain_db = 0.0f;  // 0 .. 49
        bool operator==(const FixedDigital& o) const { return gain_db == o.gain_db; }
      } fixed_digital;
      struct AdaptiveDigital {
        bool enabled = false;
        float initial_gain_db = 8.0f;
        float max_gain_db = 30.0f;
        float headroom_db = 5.0f;
        float max_gain_change_db_per_second = 6.0f;
        float max_output_noise_level_dbfs = -50.0f;
        bool operator==(const AdaptiveDigital& o) const {
          return enabled == o.enabled && initial_gain_db == o.initial_gain_db &&
                 max_gain_db == o.max_gain_db && headroom_db == o.headroom_db &&
                 max_gain_change_db_per_second == o.max_gain_change_db_per_second &&
                 max_output_noise_level_dbfs == o.max_output_noise_level_dbfs;
        }
      } adaptive_digital;
      bool operator==(const GainController2& o) const {
        return enabled == o.enabled && fixed_digital == o.fixed_digital &&
               adaptive_digital == o.adaptive_digital;
      }
    } gain_controller2;

    struct ResidualEchoDetector {
      bool enabled = false;
      bool operator==(const ResidualEchoDetector& o) const { return enabled == o.enabled; }
    } residual_echo_detector;

    bool operator==(const Config& o) const {
      return pre_amplifier == o.pre_amplifier &&
             capture_level_adjustment == o.capture_level_adjustment &&
             high_pass_filter == o.high_pass_filter && echo_canceller == o.echo_canceller &&
             noise_suppression == o.noise_suppression &&
             transient_suppression == o.transient_suppression &&
             voice_detection == o.voice_detection && gain_controller1 == o.gain_controller1 &&
             gain_controller2 == o.gain_controller2 &&
             residual_echo_detector == o.residual_echo_detector;
    }
    bool operator!=(const Config& o) const { return !(*this == o); }

    // One line with every setting, for logs.
    std::string ToString() const;
  };

  // Settings take effect from the next processed block. Out-of-range values
  // are clamped to what the components accept.
  virtual void ApplyConfig(const Config& config) { (void)config; }
  virtual Config GetConfig() const { return Config(); }

  // Resets the processing state for the rates last seen.
  virtual int Initialize() { return kUnsupportedFunctionError; }

  // One 10 ms capture block, interleaved 16-bit in and out (src may equal
  // dest). Output rate and channels must match the input, or the output may
  // be mono (the channels are then averaged).
  virtual int ProcessStream(const int16_t* src, const StreamConfig& input_config,
                            const StreamConfig& output_config, int16_t* dest) {
    (void)src, (void)input_config, (void)output_config, (void)dest;
    return kUnsupportedFunctionError;
  }
  // The same for deinterleaved float samples in [-1, 1].
  virtual int ProcessStream(const float* const* src, const StreamConfig& input_config,
                            const StreamConfig& output_config, float* const* dest) {
    (void)src, (void)input_config, (void)output_config, (void)dest;
    return kUnsupportedFunctionError;
  }
  // One 10 ms block of the played-out signal, the echo reference; passed
  // through to dest unchanged.
  virtual int ProcessReverseStream(const int16_t* src, const StreamConfig& input_config,
                                   const StreamConfig& output_config, int16_t* dest) {
    (void)src, (void)input_config, (void)output_config, (void)dest;
    return kUnsupportedFunctionError;
  }
  virtual int ProcessReverseStream(const float* const* src, const StreamConfig& input_config,
                                   const StreamConfig& output_config, float* const* dest) {
    (void)src, (void)input_config, (void)output_config, (void)dest;
    return kUnsupportedFunctionError;
  }

  // Time between a block being rendered and its echo being captured, set
  // before each ProcessStream. Values outside 0 .. kMaxStreamDelayMs are
  // clamped and reported with kBadStreamParameterWarning.
  virtual int set_stream_delay_ms(int delay_ms) {
    (void)delay_ms;
    return kUnsupportedFunctionError;
  }
  virtual int stream_delay_ms() const { return 0; }

  // The capture device's analog level for the first gain controller.
  virtual void set_stream_analog_level(int level) { (void)level; }
  virtual int recommended_stream_analog_level() const { return 0; }

  // Records the configuration and every processed block to `file_name`
  // until DetachAecDump; stops by itself once the file would exceed
  // `max_log_size_bytes` (-1: no limit). False when the file cannot be made.
  virtual bool CreateAndAttachAecDump(const std::string& file_name, int64_t max_log_size_bytes) {
    (void)file_name, (void)max_log_size_bytes;
    return false;
  }
  virtual void DetachAecDump() {}

  virtual AudioProcessingStats GetStatistics() { return AudioProcessingStats(); }

 protected:
  ~AudioProcessing() override = default;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_INCLUDE_AUDIO_PROCESSING_H_
