#include "modules/audio_processing/aec/block_processor.h"

#include <algorithm>

#include "rtc_base/logging.h"

namespace webrtc {

BlockProcessor::BlockProcessor(size_t num_capture_channels)
    : render_buffer_(kMaxQueuedRenderBlocks,
                     delay_estimator_.max_delay_blocks() + EchoRemover::kFilterPartitions + 2),
      echo_remover_(num_capture_channels) {}

void BlockProcessor::BufferRender(const AecBlock& block) { render_buffer_.Insert(block); }

void BlockProcessor::ProcessCapture(bool echo_path_gain_change, bool capture_saturated,
                                    std::vector<AecBlock>* capture) {
  ++capture_blocks_;
  if (!render_buffer_.render_started()) {
    // Nothing to cancel yet; the remover still runs so that the output's
    // latency never changes.
    render_buffer_.PrepareCaptureProcessing();
    echo_remover_.ProcessCapture(render_buffer_, alignment_, false, capture_saturated, capture);
    return;
  }

  const RenderDelayBuffer::CaptureEvents events = render_buffer_.PrepareCaptureProcessing();
  if (events.overrun) {
    ++render_overrun_resets_;
    RTC_LOG(LS_WARNING) << "Reset due to render buffer overrun at block  " << capture_blocks_;
    // The render skipped ahead: what the estimator learnt no longer holds.
    delay_estimator_.Reset();
  }
  if (events.underrun)
    ++render_underruns_;
  const size_t new_blocks = std::min(events.new_blocks, render_buffer_.history_size());
  for (size_t back = new_blocks; back-- > 0;)
    delay_estimator_.InsertRender(render_buffer_.Block(back));

  UpdateDelay(*capture, capture_saturated);

  if (capture_saturated)
    ++capture_saturations_;
  const bool detected =
      echo_remover_.ProcessCapture(render_buffer_, alignment_, echo_path_gain_change,
                                   capture_saturated, capture);
  if (echo_path_gain_change || detected)
    ++gain_changes_;
}

void BlockProcessor::UpdateDelay(const std::vector<AecBlock>& capture, bool capture_saturated) {
  // The estimator listens to the channel average.
  AecBlock mixed;
  mixed.fill(0.0f);
  for (const AecBlock& block : capture)
    for (size_t i = 0; i < kAecBlockSize; ++i)
      mixed[i] += block[i];
  if (!capture.empty()) {
    const float scale = 1.0f / static_cast<float>(capture.size());
    for (float& v : mixed)
      v *= scale;
  }
  const std::optional<size_t> estimate = delay_estimator_.Update(mixed, !capture_saturated);
  if (!estimate || estimate == delay_blocks_)
    return;
  delay_blocks_ = estimate;
  const size_t alignment = *estimate > kDelayHeadroomBlocks ? *estimate - kDelayHeadroomBlocks : 0;
  if (alignment == alignment_)
    return;
  RTC_LOG(LS_INFO) << "Delay changed to " << *estimate << " blocks";
  ++delay_changes_;
  echo_remover_.HandleDelayChange(static_cast<int>(alignment) - static_cast<int>(alignment_));
  alignment_ = alignment;
}

void BlockProcessor::GetMetrics(EchoControl::Metrics* metrics) const {
  echo_remover_.GetMetrics(metrics);
  metrics->delay_ms = static_cast<int>(delay_blocks_.value_or(alignment_)) * kAecBlockMs;
  metrics->echo_path_gain_changes = gain_changes_;
  metrics->capture_saturations = capture_saturations_;
  metrics->render_overrun_resets = render_overrun_resets_;
  metrics->render_underruns = render_underruns_;
  metrics->delay_changes = delay_changes_;
}

}  // namespace webrtc
