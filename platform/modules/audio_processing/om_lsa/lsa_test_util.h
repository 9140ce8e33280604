#ifndef MODULES_AUDIO_PROCESSING_OM_LSA_LSA_TEST_UTIL_H_
#define MODULES_AUDIO_PROCESSING_OM_LSA_LSA_TEST_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace webrtc {
namespace lsa_test {

// A directory under the system temp dir, removed with its files at the end.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `count` little-endian int32 values, value(index) each.
void WriteInt32File(const std::string& path, size_t count,
                    const std::function<int32_t(size_t)>& value);
// A full gain table whose gain is gain(p, gh1) in Q14 for presence
// probability p = (row + 1) / 100 and LSA gain gh1 = column / 100.
void WriteGainTable(const std::string& path, const std::function<double(double, double)>& gain);
// Every gain 1.0 (16384).
void WriteUnityGainTable(const std::string& path);
// The OM-LSA final gain G_H1^p * Gmin^(1-p) with G_H1 capped at 1: gains
// that fall as speech becomes less likely.
void WriteDecreasingGainTable(const std::string& path, double min_gain);

// Deterministic white noise, uniform in [-amplitude, amplitude].
std::vector<float> WhiteNoise(size_t count, float amplitude, uint32_t seed);
std::vector<float> Tone(size_t count, double frequency_hz, int sample_rate_hz, float amplitude);
std::vector<float> Sum(const std::vector<float>& a, const std::vector<float>& b);

// Runs `input` (mono) through `process` in blocks of `block` samples.
std::vector<float> RunBlocks(const std::vector<float>& input, size_t block,
                             const std::function<void(float*, size_t)>& process);

// Amplitude of the sinusoid of `frequency_hz` fitted by least squares to
// signal[begin, end), and the energy per sample of what the fit leaves.
struct ToneFit {
  double amplitude;
  double residual_power;
};
ToneFit FitTone(const std::vector<float>& signal, size_t begin, size_t end, double frequency_hz,
                int sample_rate_hz);

}  // namespace lsa_test
}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_OM_LSA_LSA_TEST_UTIL_H_
