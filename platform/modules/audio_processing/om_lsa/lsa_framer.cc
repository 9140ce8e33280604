#include "modules/audio_processing/om_lsa/lsa_framer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "modules/audio_processing/om_lsa/lsa_fixed_point.h"

namespace webrtc {
namespace lsa {

LsaFramer::LsaFramer(size_t n, int channel_mode, std::vector<int32_t> gains)
    : n_(n),
      hop_(n / 2),
      block_(n + n / 2),
      channel_mode_(channel_mode == 2 ? 2 : 1),
      carry_(block_),
      tail_(hop_),
      staging_(kMaxBlock + block_),
      accumulation_(kMaxBlock + block_),
      processed_(block_),
      transform_(n, std::move(gains)) {
  status_ = transform_.status();
}

int LsaFramer::Process(const float* input, size_t frames, float* output) {
  if (status_ < 0)
    return status_;
  if (input == nullptr)
    return kFramerNullInput;
  if (output == nullptr)
    return kFramerNullOutput;
  if (frames > kMaxBlock)
    return kFramerBlockTooLarge;  // refused; the state is untouched

  const size_t total = pending_ + frames;
  float* mono = staging_.data();
  std::copy(carry_.begin(), carry_.begin() + pending_, mono);
  for (size_t i = 0; i < frames; ++i) {
    if (channel_mode_ == 2) {
      // The pair sum in integers, halved by a shift.
      const int32_t sum = ToSample16(input[2 * i]) + ToSample16(input[2 * i + 1]);
      mono[pending_ + i] = static_cast<float>(sum >> 1);
    } else {
      mono[pending_ + i] = input[i];
    }
  }
  if (total < block_) {
    std::copy(mono, mono + total, carry_.begin());
    pending_ = total;
    return 0;
  }

  // An even number of hops, so that whole frame pairs are processed.
  const size_t hops = ((((total - n_) / hop_) + 1) / 2) * 2;
  const size_t produced = hops * hop_;
  const size_t pairs = hops / 2;

  std::fill(accumulation_.begin(), accumulation_.begin() + produced + hop_, 0.0f);
  std::copy(tail_.begin(), tail_.end(), accumulation_.begin());
  for (size_t pair = 0; pair < pairs; ++pair) {
    std::fill(processed_.begin(), processed_.end(), 0.0f);
    const int result = transform_.ProcessPair(mono + pair * n_, processed_.data(), frame_counter_);
    if (result < 0) {
      status_ = result;
      return result;
    }
    frame_counter_ += 2;
    float* acc = accumulation_.data() + pair * n_;
    for (size_t j = 0; j < block_; ++j)
      acc[j] += processed_[j];
  }
  std::copy(accumulation_.begin() + produced, accumulation_.begin() + produced + hop_,
            tail_.begin());

  if (channel_mode_ == 2) {
    for (size_t i = 0; i < produced; ++i)
      output[2 * i] = output[2 * i + 1] = accumulation_[i];
  } else {
    std::copy(accumulation_.begin(), accumulation_.begin() + produced, output);
  }
  pending_ = total - produced;
  std::copy(mono + produced, mono + total, carry_.begin());
  return static_cast<int>(channel_mode_ == 2 ? 2 * produced : produced);
}

}  // namespace lsa
}  // namespace webrtc
