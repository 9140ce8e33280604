#include "modules/audio_processing/om_lsa/lsa_tables.h"

#include <array>
#include <cmath>

namespace webrtc {
namespace lsa {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEulerGamma = 0.57721566490153286061;

// E1(x) = -gamma - ln x - sum_{n>=1} (-x)^n / (n * n!). In double the
// cancellation at x = 15 costs about 1e-12, far below one Q14 unit.
double ExponentialIntegralE1(double x) {
  double sum = 0.0;
  double term = 1.0;  // (-x)^n / n!
  for (int n = 1; n < 200; ++n) {
    term *= -x / n;
    const double add = term / n;
    sum += add;
    if (std::fabs(add) < 1e-18 * std::fabs(sum))
      break;
  }
  return -kEulerGamma - std::log(x) - sum;
}

struct Tables {
  Tables() {
    for (size_t k = 0; k < kTableSize; ++k) {
      const double x = 0.01 * static_cast<double>(k + 1);
      e1[k] = static_cast<int32_t>(std::exp(0.5 * ExponentialIntegralE1(x)) * 16384.0);
      ex[k] = static_cast<int16_t>(std::exp(-x) * 16384.0);
    }
    for (size_t k = 0; k < kSmoothingTaps; ++k) {
      w17[k] = static_cast<int32_t>(
          (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(k + 1) / 18.0)) * 16384.0);
    }
  }
  std::array<int32_t, kTableSize> e1;
  std::array<int16_t, kTableSize> ex;
  std::array<int32_t, kSmoothingTaps> w17;
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

const int32_t* E1Table() { return GetTables().e1.data(); }
const int16_t* ExTable() { return GetTables().ex.data(); }
const int32_t* SmoothingWindow17() { return GetTables().w17.data(); }

size_t TableIndex(int64_t v_q24) {
  if (v_q24 < 0)
    return 0;
  const int64_t t = (v_q24 * 100) >> 24;
  if (t < 2)
    return 0;
  const int64_t index = t - 1;
  return index >= static_cast<int64_t>(kTableSize) ? kTableSize - 1 : static_cast<size_t>(index);
}

std::vector<int32_t> SqrtHannWindowQ15(size_t n) {
  std::vector<int32_t> window(n);
  for (size_t j = 0; j < n; ++j) {
    const double hann =
        0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(j + 1) / static_cast<double>(n + 1));
    window[j] = static_cast<int32_t>(std::sqrt(hann * 1073741824.0));
  }
  return window;
}

}  // namespace lsa
}  // namespace webrtc
