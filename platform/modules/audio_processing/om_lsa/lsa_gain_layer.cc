#include "modules/audio_processing/om_lsa/lsa_gain_layer.h"

#include <algorithm>
#include <utility>

#include "modules/audio_processing/om_lsa/lsa_fixed_point.h"
#include "modules/audio_processing/om_lsa/lsa_gain_table.h"
#include "modules/audio_processing/om_lsa/lsa_tables.h"

namespace webrtc {
namespace lsa {

namespace {

constexpr int64_t kOne = kOneQ14;
constexpr int64_t kXiMin = 491;                  // a-priori SNR floor (-15 dB)
constexpr int64_t kSnrCap = int64_t{1} << 26;    // 4096.0 for gamma and xi
constexpr int64_t kZetaMin = 1638;               // 0.1
constexpr int64_t kQCap = 15564;                 // 0.95, truncated
constexpr int64_t kGh1Cap = 1146880;             // 70.0
constexpr int64_t kVMin = 1678;                  // 0.0001 in Q24
constexpr int64_t kVMax = 251658240;             // 15.0 in Q24
constexpr int64_t kInitialGGamma = 16056;        // 0.98
constexpr size_t kLocalHalfWidth = 8;
constexpr int64_t kRefreshPeriod = 50;           // frames between minima refreshes
constexpr int64_t kStartupFrames = 10;           // frames refreshing every time

int64_t Clamp(int64_t value, int64_t lo, int64_t hi) { return std::min(std::max(value, lo), hi); }

}  // namespace

LsaGainLayer::LsaGainLayer(size_t n, std::vector<int32_t> gains)
    : n_(n),
      k_(n / 2),
      gains_(std::move(gains)),
      amplitude_(n),
      cos_q12_(n),
      sin_q12_(n),
      smoothed_(n),
      minimum_(n),
      running_min_(n),
      presence_avg_(n),
      noise_(n),
      xi_(n),
      g_gamma_(n, kInitialGGamma),
      v_q24_(n),
      gh1_(n),
      zeta_(n),
      zeta_prev_(n),
      p_local_(n),
      p_global_(n),
      q_(n) {
  while ((size_t{1} << log2k_) < k_)
    ++log2k_;
}

int32_t LsaGainLayer::GainAt(int32_t p_q14, int32_t gh1_q14) const {
  return gains_[GainTableIndex(p_q14, gh1_q14)];
}

void LsaGainLayer::Process(ComplexQ* spectrum, int64_t frame_index) {
  const size_t wide = std::min(k_ + kLocalHalfWidth, n_);  // bins the smoothing reaches

  // Amplitude and Q12 phase factors.
  for (size_t b = 0; b < wide; ++b) {
    const int64_t re = spectrum[b].re;
    const int64_t im = spectrum[b].im;
    const uint64_t power = static_cast<uint64_t>(re * re) + static_cast<uint64_t>(im * im);
    const int32_t amplitude = SaturateToInt32(static_cast<int64_t>(IntegerSqrt(power)));
    const int64_t divisor = std::max<int64_t>(amplitude, 1);
    amplitude_[b] = amplitude;
    cos_q12_[b] = static_cast<int32_t>(re * 4096 / divisor);
    sin_q12_[b] = static_cast<int32_t>(im * 4096 / divisor);
  }

  // Noise estimate by minima tracking.
  const size_t init_bins = std::min(k_ + 1, n_);
  if (frame_index == 0) {
    for (size_t b = 0; b < init_bins; ++b) {
      smoothed_[b] = minimum_[b] = running_min_[b] = noise_[b] = amplitude_[b];
      presence_avg_[b] = 0;
    }
  }
  if (frame_index < kStartupFrames || (frame_index + 1) % kRefreshPeriod == 0) {
    for (size_t b = 0; b < init_bins; ++b) {
      minimum_[b] = std::min(running_min_[b], smoothed_[b]);
      running_min_[b] = smoothed_[b];
    }
  }
  for (size_t b = 0; b < k_; ++b) {
    const int32_t amp = amplitude_[b];
    const int32_t s = smoothed_[b];
    const int32_t smoothed = (s >> 1) + (s >> 2) + (s >> 4) + (amp >> 3) + (amp >> 4);
    smoothed_[b] = smoothed;
    minimum_[b] = std::min(minimum_[b], smoothed);
    running_min_[b] = std::min(running_min_[b], smoothed);
    const int64_t threshold = (int64_t{minimum_[b]} >> 2) + 2 * int64_t{minimum_[b]};
    const int32_t indicator = smoothed > threshold ? static_cast<int32_t>(kOne) : 0;
    const int32_t p = (indicator >> 2) + (indicator >> 1) + (presence_avg_[b] >> 2);
    presence_avg_[b] = p;
    const int64_t lam = noise_[b];
    const int64_t follow = (lam >> 1) + (lam >> 2) + (lam >> 3) + (lam >> 4) + (amp >> 4);
    noise_[b] = SaturateToInt32((p * lam + (kOne - p) * follow) >> 14);
    noise_[n_ - 1 - b] = noise_[b];
  }

  // SNRs and the LSA gain.
  for (size_t b = 0; b < k_; ++b) {
    const int64_t lam = std::max<int32_t>(noise_[b], 1);
    const int64_t gamma = SquareShiftCapped(kOne * amplitude_[b] / lam, 14, kSnrCap);
    const int64_t gg = g_gamma_[b];
    const int64_t xi = Clamp((gg >> 1) + (gg >> 2) + (gg >> 3) + (std::max<int64_t>(gamma - kOne, 0) >> 3),
                             kXiMin, kSnrCap);
    xi_[b] = static_cast<int32_t>(xi);
    xi_[n_ - 1 - b] = xi_[b];
    // xi * gamma < 2^52, so the Q38 numerator fits 64 bits.
    const int64_t v = Clamp(((xi * gamma) << 10) / (xi + kOne), kVMin, kVMax);
    v_q24_[b] = v;
    const int64_t e = E1Table()[TableIndex(v)];
    gh1_[b] = static_cast<int32_t>(std::min(xi * e / (xi + kOne), kGh1Cap));
  }

  // Speech absence probability from local, global and frame averages of
  // the smoothed a-priori SNR.
  for (size_t b = 0; b < wide; ++b) {
    const int32_t zp = zeta_prev_[b];
    zeta_[b] = (zp >> 1) + (zp >> 2) + (xi_[b] >> 2);
  }
  const int32_t* w17 = SmoothingWindow17();
  int64_t zeta_sum = 0;
  for (size_t b = 0; b < k_; ++b) {
    zeta_sum += zeta_[b];
    const int64_t local =
        b == 0 ? zeta_[0]
               : (int64_t{zeta_[b - 1]} + 2 * int64_t{zeta_[b]} + int64_t{zeta_[b + 1]}) >> 2;
    int64_t global = zeta_[b];
    if (b >= kLocalHalfWidth) {
      int64_t acc = 0;
      for (size_t m = 0; m < kSmoothingTaps; ++m)
        acc += int64_t{w17[m]} * zeta_[b + kLocalHalfWidth - m];
      global = (acc >> 14) / 9;
    }
    p_local_[b] = PresenceLikelihoodQ14(SaturateToInt32(local));
    p_global_[b] = PresenceLikelihoodQ14(SaturateToInt32(global));
  }
  const int64_t zeta_frame = zeta_sum >> log2k_;
  const int64_t p_frame = zeta_frame > kZetaMin ? kOne : 0;
  for (size_t b = 0; b < k_; ++b) {
    const int64_t presence = (p_frame * p_local_[b] * p_global_[b]) >> 28;
    q_[b] = static_cast<int32_t>(std::min(kOne - presence, kQCap));
  }
  for (size_t b = 0; b < wide; ++b)
    zeta_prev_[b] = zeta_[b];
  for (size_t b = 0; b < k_; ++b)
    zeta_prev_[n_ - 1 - b] = zeta_[b];

  // Final gain from the table, applied with the original phase.
  for (size_t b = 0; b < k_; ++b) {
    const int64_t x = ExTable()[TableIndex(v_q24_[b])];
    const int64_t q = q_[b];
    const int64_t xi = xi_[b];
    const int64_t d = kOne + (((xi + kOne) * x * q) >> 14) / (kOne - q);
    const int32_t p = static_cast<int32_t>(std::min((int64_t{1} << 28) / d, kOne));
    const int64_t gain = GainAt(p, gh1_[b]);
    const int64_t enhanced = SaturateToInt32((gain * amplitude_[b]) >> 14);
    spectrum[b].re = MulShiftSat(enhanced, cos_q12_[b], 12);
    spectrum[b].im = MulShiftSat(enhanced, sin_q12_[b], 12);
    const int64_t lam = std::max<int32_t>(noise_[b], 1);
    g_gamma_[b] = static_cast<int32_t>(SquareShiftCapped(128 * enhanced / lam, 0, kSnrCap));
  }
  // A real frame has a conjugate-symmetric spectrum; the Nyquist bin keeps
  // its input value.
  for (size_t b = 1; b < k_; ++b) {
    spectrum[n_ - b].re = spectrum[b].re;
    spectrum[n_ - b].im = SaturateToInt32(-int64_t{spectrum[b].im});
  }
}

}  // namespace lsa
}  // namespace webrtc
