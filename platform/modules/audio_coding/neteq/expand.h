#ifndef MODULES_AUDIO_CODING_NETEQ_EXPAND_H_
#define MODULES_AUDIO_CODING_NETEQ_EXPAND_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

// Loss concealment for decoders without their own: repeats the last pitch
// period of the played audio, fading out so that a long loss ends in
// silence rather than a buzz. Also gives the continuation a merge
// cross-fades with when packets come back.
class Expand {
 public:
  Expand(int sample_rate_hz, size_t channels);

  // The next Generate starts a new concealment from its history.
  void Reset();
  bool active() const { return !period_.empty(); }

  // Appends `samples_per_channel` samples (interleaved) that continue
  // `history` (interleaved, the audio played so far and what is queued).
  void Generate(const std::vector<int16_t>& history, size_t samples_per_channel,
                std::vector<int16_t>* out);

 private:
  void Start(const std::vector<int16_t>& history);

  const int sample_rate_hz_;
  const size_t channels_;
  // One period, interleaved; empty when no concealment runs.
  std::vector<int16_t> period_;
  size_t position_ = 0;
  size_t produced_ = 0;
  double gain_ = 1.0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_NETEQ_EXPAND_H_
