#ifndef BENCH_COMMON_CPU_IN_TURNS_H_
#define BENCH_COMMON_CPU_IN_TURNS_H_

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

namespace zelk {
namespace bench {

// CPU seconds per second of audio of each of `count` candidates: each runs
// `repeats` times, taking turns so that the machine's load falls on all
// alike, and the median of its runs stands for it (NAN when none worked).
// `run(c, &cpu_seconds)` runs candidate c once over `audio_seconds` of audio.
inline std::vector<double> MedianCpuPerSecondInTurns(
    size_t count, int repeats, double audio_seconds,
    const std::function<bool(size_t, double*)>& run) {
  std::vector<std::vector<double>> seconds(count);
  for (int r = 0; r < repeats; ++r) {
    for (size_t c = 0; c < count; ++c) {
      double cpu = 0;
      if (run(c, &cpu)) seconds[c].push_back(cpu);
    }
  }
  std::vector<double> medians;
  for (std::vector<double>& v : seconds) {
    std::sort(v.begin(), v.end());
    medians.push_back(v.empty() ? NAN : v[v.size() / 2] / audio_seconds);
  }
  return medians;
}

}  // namespace bench
}  // namespace zelk

#endif  // BENCH_COMMON_CPU_IN_TURNS_H_
