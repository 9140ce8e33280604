#ifndef MODULES_AUDIO_CODING_NETEQ_NETEQ_TEST_UTIL_H_
#define MODULES_AUDIO_CODING_NETEQ_NETEQ_TEST_UTIL_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {
namespace neteq_test {

constexpr double kPi = 3.14159265358979323846;

// Power of `freq` in mono `s` over [begin, end), by the Goertzel recurrence.
inline double Goertzel(const std::vector<int16_t>& s, size_t begin, size_t end, double freq,
                       int rate) {
  const double coeff = 2.0 * std::cos(2.0 * kPi * freq / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = begin; i < end; ++i) {
    const double s0 = s[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// The strongest frequency on a 5 Hz grid between 100 Hz and 2 kHz.
inline double PeakFrequency(const std::vector<int16_t>& s, size_t begin, size_t end, int rate) {
  double best = -1, best_f = 0;
  for (double f = 100; f <= 2000; f += 5) {
    const double p = Goertzel(s, begin, end, f, rate);
    if (p > best) {
      best = p;
      best_f = f;
    }
  }
  return best_f;
}

inline double Rms(const std::vector<int16_t>& s, size_t begin, size_t end) {
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
  return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0;
}

inline std::vector<int16_t> Tone(size_t n, double freq, double amplitude, int rate,
                                 size_t phase_offset = 0) {
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<int16_t>(std::lround(
        amplitude * std::sin(2 * kPi * freq * static_cast<double>(i + phase_offset) / rate)));
  }
  return out;
}

}  // namespace neteq_test
}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_NETEQ_NETEQ_TEST_UTIL_H_
