#include "modules/audio_processing/om_lsa/lsa_test_util.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace webrtc {
namespace lsa_test {

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

ScopedTempDir::ScopedTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "om_lsa_XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr)
    path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  if (path_.empty())
    return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteInt32File(const std::string& path, size_t count,
                    const std::function<int32_t(size_t)>& value) {
  std::vector<uint8_t> bytes(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = static_cast<uint32_t>(value(i));
    bytes[4 * i] = static_cast<uint8_t>(v);
    bytes[4 * i + 1] = static_cast<uint8_t>(v >> 8);
    bytes[4 * i + 2] = static_cast<uint8_t>(v >> 16);
    bytes[4 * i + 3] = static_cast<uint8_t>(v >> 24);
  }
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr)
    return;
  if (!bytes.empty())
    fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

void WriteGainTable(const std::string& path, const std::function<double(double, double)>& gain) {
  constexpr size_t kColumns = 7000;
  WriteInt32File(path, 100 * kColumns, [&](size_t index) {
    const double p = static_cast<double>(index / kColumns + 1) / 100.0;
    const double gh1 = static_cast<double>(index % kColumns) / 100.0;
    return static_cast<int32_t>(gain(p, gh1) * 16384.0);
  });
}

void WriteUnityGainTable(const std::string& path) {
  WriteGainTable(path, [](double, double) { return 1.0; });
}

void WriteDecreasingGainTable(const std::string& path, double min_gain) {
  WriteGainTable(path, [min_gain](double p, double gh1) {
    const double g = std::max(std::min(gh1, 1.0), min_gain);
    return std::pow(g, p) * std::pow(min_gain, 1.0 - p);
  });
}

std::vector<float> WhiteNoise(size_t count, float amplitude, uint32_t seed) {
  std::vector<float> out(count);
  uint32_t state = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const double unit = static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    out[i] = static_cast<float>(std::round((2.0 * unit - 1.0) * amplitude));
  }
  return out;
}

std::vector<float> Tone(size_t count, double frequency_hz, int sample_rate_hz, float amplitude) {
  std::vector<float> out(count);
  for (size_t i = 0; i < count; ++i) {
    out[i] = static_cast<float>(std::round(
        amplitude * std::sin(2.0 * kPi * frequency_hz * static_cast<double>(i) / sample_rate_hz)));
  }
  return out;
}

std::vector<float> Sum(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> out(a.size());
  for (size_t i = 0; i < a.size(); ++i)
    out[i] = a[i] + (i < b.size() ? b[i] : 0.0f);
  return out;
}

std::vector<float> RunBlocks(const std::vector<float>& input, size_t block,
                             const std::function<void(float*, size_t)>& process) {
  std::vector<float> out = input;
  for (size_t start = 0; start + block <= out.size(); start += block)
    process(out.data() + start, block);
  return out;
}

ToneFit FitTone(const std::vector<float>& signal, size_t begin, size_t end, double frequency_hz,
                int sample_rate_hz) {
  // Normal equations of a * sin + b * cos.
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0, yy = 0;
  for (size_t i = begin; i < end; ++i) {
    const double phase = 2.0 * kPi * frequency_hz * static_cast<double>(i) / sample_rate_hz;
    const double s = std::sin(phase);
    const double c = std::cos(phase);
    const double y = signal[i];
    ss += s * s;
    cc += c * c;
    sc += s * c;
    ys += y * s;
    yc += y * c;
    yy += y * y;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det;
  const double b = (yc * ss - ys * sc) / det;
  const double fitted = a * ys + b * yc;  // energy explained by the fit
  const double n = static_cast<double>(end - begin);
  return {std::sqrt(a * a + b * b), std::max(yy - fitted, 0.0) / n};
}

}  // namespace lsa_test
}  // namespace webrtc
