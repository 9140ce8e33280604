#include "modules/audio_processing/om_lsa/lsa_fixed_point.h"

#include <cmath>
#include <vector>

namespace webrtc {
namespace lsa {

namespace {
constexpr int32_t kZetaMinQ14 = 1638;        // 0.1
constexpr int32_t kZetaMaxQ14 = 13107;       // 0.8
constexpr int64_t kLnZetaRatioQ14 = 34069;   // ln(0.8 / 0.1) = ln 8
}  // namespace

uint64_t IntegerSqrt(uint64_t value) {
  if (value == 0)
    return 0;
  uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(value)));
  // The double estimate can be off by one either way for large values.
  while (root > 0 && (root > 0xFFFFFFFFull || root * root > value))
    --root;
  while (root + 1 <= 0xFFFFFFFFull && (root + 1) * (root + 1) <= value)
    ++root;
  return root;
}

namespace {

int32_t PresenceLikelihoodExact(int32_t zeta_q14) {
  const double ln_ratio = std::log(static_cast<double>(zeta_q14)) -
                          std::log(static_cast<double>(kZetaMinQ14));
  const double value = ln_ratio * static_cast<double>(int64_t{1} << 28) /
                       static_cast<double>(kLnZetaRatioQ14);
  const int32_t result = static_cast<int32_t>(value);
  return result > kOneQ14 ? kOneQ14 : result;
}

// Every Q14 value strictly between zeta_min and zeta_max, computed once:
// two logarithms per bin and frame would otherwise cost a third of the
// suppressor's time.
const std::vector<int32_t>& PresenceTable() {
  static const std::vector<int32_t> table = [] {
    std::vector<int32_t> t(kZetaMaxQ14 - kZetaMinQ14);
    for (int32_t z = kZetaMinQ14 + 1; z < kZetaMaxQ14; ++z)
      t[z - kZetaMinQ14] = PresenceLikelihoodExact(z);
    return t;
  }();
  return table;
}

}  // namespace

int32_t PresenceLikelihoodQ14(int32_t zeta_q14) {
  if (zeta_q14 <= kZetaMinQ14)
    return 0;
  if (zeta_q14 >= kZetaMaxQ14)
    return kOneQ14;
  return PresenceTable()[zeta_q14 - kZetaMinQ14];
}

}  // namespace lsa
}  // namespace webrtc
