#ifndef MODULES_AUDIO_PROCESSING_AEC_MATCHED_FILTER_H_
#define MODULES_AUDIO_PROCESSING_AEC_MATCHED_FILTER_H_

#include <cstddef>
#include <vector>

namespace webrtc {

// A bank of NLMS filters over the decimated render, each covering its own
// window of lags, that predict the decimated capture. The filter that
// predicts best holds the echo, and its largest tap gives the lag.
// Splitting the lag range over several short filters lets each converge
// quickly and makes the winner easy to tell from the rest.
class MatchedFilter {
 public:
  struct LagEstimate {
    bool reliable = false;
    size_t lag = 0;  // decimated samples
  };

  MatchedFilter(size_t num_filters, size_t filter_length, size_t spacing);

  size_t max_lag() const { return (filters_.size() - 1) * spacing_ + length_; }

  // The newest decimated render, oldest sample first.
  void InsertRender(const float* x, size_t n);
  // Decimated capture aligned with the render inserted last: capture
  // sample i goes with render sample n - 1 - i before the newest.
  // `adapt`: the filters learn from this capture.
  void Update(const float* y, size_t n, bool adapt);
  // From the last Update.
  const LagEstimate& estimate() const { return estimate_; }
  void Reset();

 private:
  float RenderAt(size_t back) const { return render_[(write_ + mask_ - back) & mask_]; }

  const size_t length_;
  const size_t spacing_;
  std::vector<std::vector<float>> filters_;
  // Per filter, smoothed over the blocks it learnt from.
  std::vector<float> error_energy_;
  float capture_energy_ = 0.0f;
  std::vector<float> render_;  // ring, a power of two long
  size_t mask_ = 0;
  size_t write_ = 0;  // one past the newest
  std::vector<float> newest_first_;  // Update's copy of the render it reads
  LagEstimate estimate_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_MATCHED_FILTER_H_
