#ifndef MODULES_AUDIO_PROCESSING_OM_LSA_LSA_FRAMER_H_
#define MODULES_AUDIO_PROCESSING_OM_LSA_LSA_FRAMER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/audio_processing/om_lsa/lsa_transform.h"

namespace webrtc {
namespace lsa {

constexpr int kFramerNullInput = -50;
constexpr int kFramerNullOutput = -51;
constexpr int kFramerBlockTooLarge = -60;

// Overlap-add framing of a sample stream into frame pairs of N samples at
// hop N/2. Input arrives in blocks of any size up to kMaxBlock; output
// comes in multiples of N (one frame pair per N samples), delayed.
class LsaFramer {
 public:
  static constexpr size_t kMaxBlock = 10000;

  // `channel_mode` 1: mono; 2: interleaved pairs, averaged on input and
  // written to both channels on output.
  LsaFramer(size_t n, int channel_mode, std::vector<int32_t> gains);

  int status() const { return status_; }
  size_t frame_size() const { return n_; }
  // Output samples (per channel) a call can produce at most.
  size_t max_output() const { return kMaxBlock + block_; }

  // Consumes `frames` samples per channel from `input` and writes up to
  // max_output() samples per channel to `output`. Returns the number of
  // values written (both channels counted in mode 2), or a negative status.
  // A failure inside the transform is kept: every later call returns it.
  int Process(const float* input, size_t frames, float* output);

 private:
  const size_t n_;
  const size_t hop_;
  const size_t block_;  // 3N/2, one frame pair
  const int channel_mode_;
  int status_ = 0;
  int64_t frame_counter_ = 0;
  size_t pending_ = 0;
  std::vector<float> carry_;
  std::vector<float> tail_;
  std::vector<float> staging_;
  std::vector<float> accumulation_;
  std::vector<float> processed_;
  LsaTransform transform_;
};

}  // namespace lsa
}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_OM_LSA_LSA_FRAMER_H_
