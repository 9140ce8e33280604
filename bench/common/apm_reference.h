#ifndef BENCH_COMMON_APM_REFERENCE_H_
#define BENCH_COMMON_APM_REFERENCE_H_

#include <vector>

namespace zelk {
namespace bench {

// The desktop audio stack's processing library (Debian's
// webrtc-audio-processing) on mono signals in the 16-bit range, through the
// apm_reference program built beside the benchmarks. Each returns false
// when the program failed; `cpu_seconds` is the median thread CPU time of
// one whole run over `repeats` runs.

// Its echo canceller, told the echo's delay as a start.
bool ApmCancelEcho(int rate, int delay_ms, const std::vector<float>& render,
                   const std::vector<float>& capture, int repeats, std::vector<float>* out,
                   double* cpu_seconds);

// Its noise suppressor at `level` (0 low .. 3 very high).
bool ApmSuppressNoise(int rate, int level, const std::vector<float>& capture, int repeats,
                      std::vector<float>* out, double* cpu_seconds);

}  // namespace bench
}  // namespace zelk

#endif  // BENCH_COMMON_APM_REFERENCE_H_
