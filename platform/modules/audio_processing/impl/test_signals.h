#ifndef MODULES_AUDIO_PROCESSING_IMPL_TEST_SIGNALS_H_
#define MODULES_AUDIO_PROCESSING_IMPL_TEST_SIGNALS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {
namespace test {

// Known signals in the 16-bit range, `n` samples from sample `offset` on.
std::vector<float> Sine(double frequency_hz, double amplitude, int rate, size_t n,
                        size_t offset = 0);
// Deterministic for a given seed.
std::vector<float> WhiteNoise(double stddev, size_t n, uint32_t seed);
// A vowel-like harmonic signal at `f0_hz`, its level slowly modulated like
// syllables.
std::vector<float> Voiced(double f0_hz, double amplitude, int rate, size_t n, size_t offset = 0);

double Rms(const std::vector<float>& x, size_t begin = 0, size_t end = SIZE_MAX);
double RmsDbfs(const std::vector<float>& x, size_t begin = 0, size_t end = SIZE_MAX);
// Fits a sinusoid of `frequency_hz` (any phase) to x[begin, end) and returns
// its power over the power of what is left, in dB. Needs no alignment, so it
// holds for delayed outputs.
double ToneSnrDb(const std::vector<float>& x, double frequency_hz, int rate, size_t begin,
                 size_t end);

}  // namespace test
}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_IMPL_TEST_SIGNALS_H_
