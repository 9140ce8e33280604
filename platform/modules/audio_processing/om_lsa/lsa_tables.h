#ifndef MODULES_AUDIO_PROCESSING_OM_LSA_LSA_TABLES_H_
#define MODULES_AUDIO_PROCESSING_OM_LSA_LSA_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {
namespace lsa {

// The two built-in lookup tables hold this many entries, entry k for
// x = 0.01 * (k + 1).
constexpr size_t kTableSize = 1500;
constexpr size_t kSmoothingTaps = 17;

// exp(E1(x) / 2) * 16384, truncated (E1: exponential integral). Built once.
const int32_t* E1Table();
// exp(-x) * 16384, truncated. Built once.
const int16_t* ExTable();

// The entry of a Q24 value v in both tables: t = floor(100 * v), entry
// t - 1 when t >= 2, else entry 0; clamped to the table.
size_t TableIndex(int64_t v_q24);

// The 17-tap Hann smoothing window in Q14, (0.5 - 0.5 cos(2 pi (k+1) / 18))
// * 16384 truncated.
const int32_t* SmoothingWindow17();

// The square-root Hann analysis and synthesis window of `n` points in Q15:
// sqrt((0.5 - 0.5 cos(2 pi (j+1) / (n+1))) * 2^30), truncated.
std::vector<int32_t> SqrtHannWindowQ15(size_t n);

}  // namespace lsa
}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_OM_LSA_LSA_TABLES_H_
