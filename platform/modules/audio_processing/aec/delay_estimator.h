#ifndef MODULES_AUDIO_PROCESSING_AEC_DELAY_ESTIMATOR_H_
#define MODULES_AUDIO_PROCESSING_AEC_DELAY_ESTIMATOR_H_

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "modules/audio_processing/aec/aec_common.h"
#include "modules/audio_processing/aec/decimator.h"
#include "modules/audio_processing/aec/matched_filter.h"

namespace webrtc {

// Estimates the render-to-capture delay in blocks: matched filters over the
// decimated signals give a lag per capture block, and the most frequent
// lag of the recent ones becomes the delay once it clearly leads.
class DelayEstimator {
 public:
  DelayEstimator();

  // The largest delay it can find, in blocks.
  size_t max_delay_blocks() const;

  // Each render block as it enters the render history.
  void InsertRender(const AecBlock& block);
  // One capture block; `adapt` is false while the capture is unusable (for
  // instance saturated). The current delay estimate, if any.
  std::optional<size_t> Update(const AecBlock& capture, bool adapt);
  std::optional<size_t> delay_blocks() const { return delay_; }
  void Reset();

 private:
  Decimator render_decimator_;
  Decimator capture_decimator_;
  MatchedFilter matched_filter_;
  float render_energy_ = 0.0f;  // of the newest decimated render block
  std::deque<size_t> recent_lags_;  // in blocks
  std::vector<int> histogram_;
  std::optional<size_t> delay_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_DELAY_ESTIMATOR_H_
