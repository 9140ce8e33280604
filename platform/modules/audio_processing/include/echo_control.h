#ifndef MODULES_AUDIO_PROCESSING_INCLUDE_ECHO_CONTROL_H_
#define MODULES_AUDIO_PROCESSING_INCLUDE_ECHO_CONTROL_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace webrtc {

class AudioBuffer;

// The full echo canceller slot of the audio processing module. The module
// feeds it the render (far-end) signal and lets it clean every capture block;
// the canceller itself is supplied through an EchoControlFactory.
class EchoControl {
 public:
  struct Metrics {
    double echo_return_loss = 0.0;
    double echo_return_loss_enhancement = 0.0;
    int delay_ms = 0;
    // Event counts since the canceller was created; they only grow.
    int32_t echo_path_gain_changes = 0;
    int32_t delay_changes = 0;
    int32_t render_overrun_resets = 0;
    int32_t capture_saturations = 0;
    int32_t coarse_filter_selections = 0;
    int32_t render_underruns = 0;
  };

  virtual ~EchoControl() = default;

  virtual void AnalyzeRender(AudioBuffer* render) = 0;
  virtual void AnalyzeCapture(AudioBuffer* capture) = 0;
  // `level_change`: the capture gain moved since the last block.
  virtual void ProcessCapture(AudioBuffer* capture, bool level_change) = 0;
  virtual Metrics GetMetrics() const = 0;
  // The delay the application reported between render and capture.
  virtual void SetAudioBufferDelay(int delay_ms) = 0;
};

class EchoControlFactory {
 public:
  virtual ~EchoControlFactory() = default;
  virtual std::unique_ptr<EchoControl> Create(int sample_rate_hz,
                                              size_t num_render_channels,
                                              size_t num_capture_channels) = 0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_INCLUDE_ECHO_CONTROL_H_
