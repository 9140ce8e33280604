#ifndef MODULES_AUDIO_PROCESSING_AEC_ECHO_CANCELLER_H_
#define MODULES_AUDIO_PROCESSING_AEC_ECHO_CANCELLER_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "modules/audio_processing/aec/aec_common.h"
#include "modules/audio_processing/aec/band_splitter.h"
#include "modules/audio_processing/aec/block_processor.h"
#include "modules/audio_processing/include/echo_control.h"

namespace webrtc {

// The full echo canceller of the audio processing module. Takes 10 ms
// frames at the stream rate, works on the 0-8 kHz band in 4 ms blocks (see
// BlockProcessor) and scales the band above 8 kHz by the suppressor's
// upper-band gain. The render is mixed to mono. Output lags input by two
// band blocks (framing and suppression) plus the band split.
//
// Not thread-safe: the module calls it under its locks.
class EchoCanceller : public EchoControl {
 public:
  // A capture sample at or above this magnitude means the microphone clipped.
  static constexpr float kSaturationLevel = 32700.0f;

  EchoCanceller(int sample_rate_hz, size_t num_render_channels, size_t num_capture_channels);
  ~EchoCanceller() override;

  // Buffers whose rate or channel count differ from the construction's are
  // ignored (render) or passed through (capture).
  void AnalyzeRender(AudioBuffer* render) override;
  void AnalyzeCapture(AudioBuffer* capture) override;
  void ProcessCapture(AudioBuffer* capture, bool level_change) override;
  Metrics GetMetrics() const override;
  void SetAudioBufferDelay(int delay_ms) override;

  int sample_rate_hz() const { return sample_rate_hz_; }
  // Full-band samples from capture input to output.
  size_t latency_samples() const;

 private:
  const int sample_rate_hz_;
  const size_t num_capture_channels_;
  BandSplitter render_splitter_;
  std::vector<BandSplitter> capture_splitters_;
  BlockProcessor block_processor_;

  std::vector<float> render_band_;  // render awaiting a full block
  std::vector<std::vector<float>> capture_in_;   // per channel, awaiting a block
  std::vector<std::vector<float>> capture_out_;  // per channel, processed
  std::vector<AecBlock> blocks_;
  bool capture_saturated_ = false;
  int audio_buffer_delay_ms_ = 0;
};

// Makes EchoCanceller; the module's default full echo canceller.
class EchoCancellerFactory : public EchoControlFactory {
 public:
  std::unique_ptr<EchoControl> Create(int sample_rate_hz, size_t num_render_channels,
                                      size_t num_capture_channels) override;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_ECHO_CANCELLER_H_
