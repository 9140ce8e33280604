#ifndef MODULES_AUDIO_PROCESSING_AEC_BLOCK_PROCESSOR_H_
#define MODULES_AUDIO_PROCESSING_AEC_BLOCK_PROCESSOR_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "modules/audio_processing/aec/aec_common.h"
#include "modules/audio_processing/aec/delay_estimator.h"
#include "modules/audio_processing/aec/echo_remover.h"
#include "modules/audio_processing/aec/render_delay_buffer.h"
#include "modules/audio_processing/include/echo_control.h"

namespace webrtc {

// The block-rate core of the echo canceller: buffers render blocks, keeps
// the render aligned with the capture by the estimated delay, and has the
// echo remover clean each capture block. Counts, from creation on, the
// events of capture blocks processed once render has started: echo-path
// gain changes, saturated captures, resets after a render overrun, render
// underruns and delay changes.
class BlockProcessor {
 public:
  static constexpr size_t kMaxQueuedRenderBlocks = 40;  // 160 ms
  // Blocks of filter taps kept ahead of the estimated delay, so that an
  // estimate a little late still has the direct path inside the filter.
  static constexpr size_t kDelayHeadroomBlocks = 2;

  explicit BlockProcessor(size_t num_capture_channels);

  void BufferRender(const AecBlock& block);
  // One block per capture channel, replaced by the output.
  void ProcessCapture(bool echo_path_gain_change, bool capture_saturated,
                      std::vector<AecBlock>* capture);

  float high_band_gain(size_t channel) const { return echo_remover_.high_band_gain(channel); }
  void GetMetrics(EchoControl::Metrics* metrics) const;

 private:
  void UpdateDelay(const std::vector<AecBlock>& capture, bool capture_saturated);

  DelayEstimator delay_estimator_;  // before render_buffer_, which it sizes
  RenderDelayBuffer render_buffer_;
  EchoRemover echo_remover_;
  std::optional<size_t> delay_blocks_;  // the estimate in use
  size_t alignment_ = 0;                // render lag the filters start at
  int64_t capture_blocks_ = 0;

  int32_t gain_changes_ = 0;
  int32_t capture_saturations_ = 0;
  int32_t render_overrun_resets_ = 0;
  int32_t render_underruns_ = 0;
  int32_t delay_changes_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_BLOCK_PROCESSOR_H_
