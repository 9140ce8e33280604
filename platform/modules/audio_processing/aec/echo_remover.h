#ifndef MODULES_AUDIO_PROCESSING_AEC_ECHO_REMOVER_H_
#define MODULES_AUDIO_PROCESSING_AEC_ECHO_REMOVER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/audio_processing/aec/aec_common.h"
#include "modules/audio_processing/aec/render_delay_buffer.h"
#include "modules/audio_processing/aec/residual_echo_suppressor.h"
#include "modules/audio_processing/aec/subtractor.h"
#include "modules/audio_processing/include/echo_control.h"

namespace webrtc {

// Removes the echo from each capture channel's block: linear filtering
// (Subtractor) and then residual suppression. Counts the blocks in which a
// channel's coarse filter output was chosen.
class EchoRemover {
 public:
  static constexpr size_t kFilterPartitions = 12;  // 48 ms of echo path

  explicit EchoRemover(size_t num_capture_channels);

  // `capture`: one block per channel, replaced by the output (one block
  // later, see ResidualEchoSuppressor). `delay`: the render alignment.
  // True when a channel found that the echo path's gain changed.
  bool ProcessCapture(const RenderDelayBuffer& render, size_t delay, bool echo_path_gain_change,
                      bool capture_saturated, std::vector<AecBlock>* capture);
  void HandleDelayChange(int delay_change);

  float high_band_gain(size_t channel) const;
  // Echo return loss and enhancement, and the coarse-filter selections.
  void GetMetrics(EchoControl::Metrics* metrics) const;

 private:
  struct Channel {
    Channel() : subtractor(kFilterPartitions) {}
    Subtractor subtractor;
    ResidualEchoSuppressor suppressor;
  };

  std::vector<Channel> channels_;
  int32_t coarse_filter_selections_ = 0;
  // Smoothed over blocks with render, first channel.
  float render_energy_ = 0.0f;
  float capture_energy_ = 0.0f;
  float output_energy_ = 0.0f;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_ECHO_REMOVER_H_
