#ifndef MODULES_AUDIO_PROCESSING_OM_LSA_LSA_GAIN_LAYER_H_
#define MODULES_AUDIO_PROCESSING_OM_LSA_LSA_GAIN_LAYER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/audio_processing/om_lsa/lsa_fft.h"

namespace webrtc {
namespace lsa {

// The spectral gain of the suppressor: a minima-tracking noise estimate,
// decision-directed a-priori SNR, the log-spectral-amplitude gain and a
// speech-presence probability, combined through the gain table. All values
// are fixed point (Q14 unless noted); one state serves every frame.
class LsaGainLayer {
 public:
  // `n` is the transform size; `gains` holds kGainTableValues Q14 gains.
  LsaGainLayer(size_t n, std::vector<int32_t> gains);

  // Applies the gain to the N-bin spectrum in place. `frame_index` counts
  // frames from 0 and drives the minima refresh.
  void Process(ComplexQ* spectrum, int64_t frame_index);

 private:
  int32_t GainAt(int32_t p_q14, int32_t gh1_q14) const;

  const size_t n_;
  const size_t k_;     // bins processed, N / 2
  int log2k_ = 0;
  const std::vector<int32_t> gains_;

  std::vector<int32_t> amplitude_;
  std::vector<int32_t> cos_q12_;
  std::vector<int32_t> sin_q12_;
  std::vector<int32_t> smoothed_;      // S
  std::vector<int32_t> minimum_;       // Smin
  std::vector<int32_t> running_min_;   // Stmp
  std::vector<int32_t> presence_avg_;  // P~, Q14
  std::vector<int32_t> noise_;         // lambda
  std::vector<int32_t> xi_;            // a-priori SNR
  std::vector<int32_t> g_gamma_;       // previous frame's G^2 * gamma
  std::vector<int64_t> v_q24_;
  std::vector<int32_t> gh1_;           // LSA gain
  std::vector<int32_t> zeta_;
  std::vector<int32_t> zeta_prev_;
  std::vector<int32_t> p_local_;
  std::vector<int32_t> p_global_;
  std::vector<int32_t> q_;             // speech absence probability
};

}  // namespace lsa
}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_OM_LSA_LSA_GAIN_LAYER_H_
