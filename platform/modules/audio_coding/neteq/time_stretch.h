#ifndef MODULES_AUDIO_CODING_NETEQ_TIME_STRETCH_H_
#define MODULES_AUDIO_CODING_NETEQ_TIME_STRETCH_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

// Shortens or lengthens decoded audio by whole pitch periods, cross-fading
// two periods into one (accelerate) or one into two (pre-emptive expand),
// so that the pitch and the timbre stay and only the duration changes.
// Audio without a clear period is left alone unless it is quiet enough that
// no one hears the seam.
class TimeStretch {
 public:
  TimeStretch(int sample_rate_hz, size_t channels);

  // Samples per channel the operations need to look at.
  size_t MinInputSamples() const;

  // Stretch `audio` (interleaved) in place from sample `begin` (per
  // channel) on; return the samples per channel removed or inserted.
  // Fast acceleration removes up to three periods.
  size_t Accelerate(std::vector<int16_t>* audio, size_t begin, bool fast) const;
  size_t PreemptiveExpand(std::vector<int16_t>* audio, size_t begin) const;

 private:
  // The period to work with at `begin`, or 0.
  size_t UsableLag(const std::vector<int16_t>& audio, size_t begin) const;

  const int sample_rate_hz_;
  const size_t channels_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_NETEQ_TIME_STRETCH_H_
