#ifndef MODULES_AUDIO_PROCESSING_AEC_RENDER_DELAY_BUFFER_H_
#define MODULES_AUDIO_PROCESSING_AEC_RENDER_DELAY_BUFFER_H_

#include <cstddef>
#include <deque>
#include <vector>

#include "modules/audio_processing/aec/aec_common.h"
#include "modules/audio_processing/aec/aec_fft.h"

namespace webrtc {

// Render blocks between the render side, which inserts them as they are
// played out, and the capture side, which takes one per capture block into
// a history the filters read at the estimated delay.
//
// Render arriving faster than capture takes it fills the queue; once the
// queue would exceed its capacity the queued blocks are pushed into the
// history unread, the next capture block resumes at the newest render, and
// an overrun is reported (the render-to-capture alignment may have moved;
// resuming at the newest leaves the echo lagging, which can be found). Capture finding the queue empty is an
// underrun: a silent block stands in, which also leaves one block of slack
// so that render and capture calls coming in either order settle.
class RenderDelayBuffer {
 public:
  struct CaptureEvents {
    bool overrun = false;   // since the previous capture block
    bool underrun = false;  // this capture block found no render
    // Blocks that entered the history, oldest first (1 unless overrun).
    size_t new_blocks = 0;
  };

  RenderDelayBuffer(size_t max_queued_blocks, size_t history_blocks);

  void Insert(const AecBlock& block);
  CaptureEvents PrepareCaptureProcessing();

  bool render_started() const { return render_started_; }
  size_t queued_blocks() const { return queue_.size(); }
  size_t history_size() const { return history_.size(); }

  // The block `back` blocks before the newest in the history (0: newest),
  // silence beyond the history.
  const AecBlock& Block(size_t back) const;
  // Spectrum of the two blocks ending `back` blocks before the newest: the
  // overlap-save input of a filter partition at that lag.
  const AecSpectrum& Spectrum(size_t back) const;
  // Its power per bin.
  const AecBinArray& SpectrumPower(size_t back) const;

 private:
  void PushHistory(const AecBlock& block);

  const size_t max_queued_blocks_;
  const AecFft fft_;
  std::deque<AecBlock> queue_;
  // Rings, `head_` the newest.
  std::vector<AecBlock> history_;
  std::vector<AecSpectrum> spectra_;
  std::vector<AecBinArray> powers_;
  size_t head_ = 0;
  bool render_started_ = false;
  bool overrun_pending_ = false;
  size_t pending_history_blocks_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_RENDER_DELAY_BUFFER_H_
