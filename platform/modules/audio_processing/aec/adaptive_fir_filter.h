#ifndef MODULES_AUDIO_PROCESSING_AEC_ADAPTIVE_FIR_FILTER_H_
#define MODULES_AUDIO_PROCESSING_AEC_ADAPTIVE_FIR_FILTER_H_

#include <cstddef>
#include <vector>

#include "modules/audio_processing/aec/aec_common.h"
#include "modules/audio_processing/aec/aec_fft.h"
#include "modules/audio_processing/aec/render_delay_buffer.h"

namespace webrtc {

// A partitioned-block frequency-domain FIR: partition k holds 64 taps of
// the echo path, as the spectrum of those taps padded to 128, and is
// applied to the render spectrum k blocks further back than the
// alignment delay (overlap-save). The caller computes the update gain.
class AdaptiveFirFilter {
 public:
  explicit AdaptiveFirFilter(size_t partitions);

  size_t partitions() const { return H_.size(); }

  // The echo estimate's spectrum; its time signal is the second half of
  // the inverse transform.
  void Filter(const RenderDelayBuffer& render, size_t delay, AecSpectrum* Y) const;
  // H_k += G * conj(X_k); then one partition (in turn) is trimmed back to
  // 64 taps, which keeps the circular wrap of the update out of the filter.
  void Adapt(const RenderDelayBuffer& render, size_t delay, const AecSpectrum& G);

  // Sum over the partitions' render spectra of their power, the NLMS
  // normaliser.
  void RenderPower(const RenderDelayBuffer& render, size_t delay, AecBinArray* power) const;

  // The filter content moves `blocks` partitions later (earlier when
  // negative), for an alignment delay that moved the other way.
  void Shift(int blocks);
  void Scale(float factor);
  void CopyFrom(const AdaptiveFirFilter& other);
  void Reset();

 private:
  std::vector<AecSpectrum> H_;
  AecFft fft_;
  size_t next_constrained_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_ADAPTIVE_FIR_FILTER_H_
