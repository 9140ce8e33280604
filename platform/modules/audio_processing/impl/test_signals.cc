#include "modules/audio_processing/impl/test_signals.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace webrtc {
namespace test {

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

std::vector<float> Sine(double frequency_hz, double amplitude, int rate, size_t n, size_t offset) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<float>(
        amplitude * std::sin(2.0 * kPi * frequency_hz * static_cast<double>(i + offset) / rate));
  return out;
}

std::vector<float> WhiteNoise(double stddev, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> dist(0.0, stddev);
  std::vector<float> out(n);
  for (float& s : out)
    s = static_cast<float>(dist(rng));
  return out;
}

std::vector<float> Voiced(double f0_hz, double amplitude, int rate, size_t n, size_t offset) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i + offset) / rate;
    double s = 0.0;
    for (int h = 1; h <= 10; ++h)
      s += std::sin(2.0 * kPi * f0_hz * h * t) / h;
    const double envelope = 0.75 + 0.25 * std::sin(2.0 * kPi * 3.0 * t);
    out[i] = static_cast<float>(amplitude * envelope * s / 2.0);
  }
  return out;
}

double Rms(const std::vector<float>& x, size_t begin, size_t end) {
  end = std::min(end, x.size());
  if (end <= begin)
    return 0.0;
  double e = 0.0;
  for (size_t i = begin; i < end; ++i)
    e += static_cast<double>(x[i]) * x[i];
  return std::sqrt(e / static_cast<double>(end - begin));
}

double RmsDbfs(const std::vector<float>& x, size_t begin, size_t end) {
  return 20.0 * std::log10(std::max(Rms(x, begin, end), 1e-9) / 32768.0);
}

double ToneSnrDb(const std::vector<float>& x, double frequency_hz, int rate, size_t begin,
                 size_t end) {
  end = std::min(end, x.size());
  // Least squares on sin and cos (nearly orthogonal over whole periods).
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
  for (size_t i = begin; i < end; ++i) {
    const double w = 2.0 * kPi * frequency_hz * static_cast<double>(i) / rate;
    const double s = std::sin(w), c = std::cos(w);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    xs += x[i] * s;
    xc += x[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det;
  const double b = (xc * ss - xs * sc) / det;
  double tone = 0.0, rest = 0.0;
  for (size_t i = begin; i < end; ++i) {
    const double w = 2.0 * kPi * frequency_hz * static_cast<double>(i) / rate;
    const double fit = a * std::sin(w) + b * std::cos(w);
    tone += fit * fit;
    rest += (x[i] - fit) * (x[i] - fit);
  }
  return 10.0 * std::log10(tone / std::max(rest, 1e-9));
}

}  // namespace test
}  // namespace webrtc
