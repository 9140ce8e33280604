#ifndef MODULES_AUDIO_PROCESSING_AEC_RENDER_DELAY_BUFFER_H_
#define MODULES_AUDIO_PROCESSING_AEC_RENDER_DELAY_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "modules/audio_processing/aec/aec_common.h"
#include "modules/audio_processing/aec/aec_fft.h"

namespace webrtc {

// Render blocks between the render side, which inserts them as they are
// played out, and the capture side, which takes one per capture block into
// a history the filters read at the estimated delay.
//
// Capture finding the queue empty is an underrun: a silent block stands in
// for the render block that is late, which also leaves one block of slack
// so that render and capture calls coming in either order settle. The two
// sides run on their own threads and each may fall behind for a while and
// catch up in a burst. A late render block therefore fills the place its
// stand-in took in the history once the queue already holds more than the
// slack calls for: without that, every render stall would leave its length
// queued for good, and a few stalls would add up to an overrun although
// both sides keep the same pace. Likewise a queue that never drains below
// that level for half a second of capture (capture skipped ahead, or a
// render clock a little fast) is brought back to it, the older blocks
// entering the history unread.
//
// Render arriving faster than capture takes it, beyond all that, fills the
// queue; once the queue would exceed its capacity the queued blocks are
// pushed into the history unread, the next capture block resumes at the
// newest render, and an overrun is reported (the render-to-capture
// alignment may have moved; resuming at the newest leaves the echo
// lagging, which can be found).
class RenderDelayBuffer {
 public:
  struct CaptureEvents {
    bool overrun = false;   // since the previous capture block
    bool underrun = false;  // this capture block found no render
    // Blocks that entered the history, oldest first (1 unless overrun).
    size_t new_blocks = 0;
  };

  // Queue level above which a late render block goes to its stand-in, and
  // the level a queue that stays above it is brought back to.
  static constexpr size_t kSteadyLevelBlocks = 6;
  // Capture blocks in a row that must find the queue above the steady
  // level before it is brought back (0.5 s).
  static constexpr int kLevelWindowBlocks = 125;

  RenderDelayBuffer(size_t max_queued_blocks, size_t history_blocks);

  void Insert(const AecBlock& block);
  CaptureEvents PrepareCaptureProcessing();

  bool render_started() const { return render_started_; }
  size_t queued_blocks() const { return queue_.size(); }
  // Stand-ins in the history still waiting for their late render block.
  size_t missing_blocks() const { return stand_ins_.size(); }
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
  // Puts a late block where its stand-in is; false when that left the
  // history (the block is then too old to matter).
  bool FillStandIn(const AecBlock& block);
  void UpdateSpectrum(size_t index);
  // Brings a queue that stayed high back to the steady level.
  void TrimPersistentSurplus();

  const size_t max_queued_blocks_;
  const AecFft fft_;
  std::deque<AecBlock> queue_;
  // Rings, `head_` the newest.
  std::vector<AecBlock> history_;
  std::vector<AecSpectrum> spectra_;
  std::vector<AecBinArray> powers_;
  size_t head_ = 0;
  // Blocks pushed into the history so far, and the push count of each
  // stand-in still waiting, oldest first.
  uint64_t pushes_ = 0;
  std::deque<uint64_t> stand_ins_;
  size_t lowest_level_ = 0;
  int level_blocks_ = 0;
  bool render_started_ = false;
  bool overrun_pending_ = false;
  size_t pending_history_blocks_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_RENDER_DELAY_BUFFER_H_
