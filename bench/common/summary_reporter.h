#ifndef BENCH_COMMON_SUMMARY_REPORTER_H_
#define BENCH_COMMON_SUMMARY_REPORTER_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"

namespace zelk {
namespace bench {

// How often a benchmark whose single run varies by more than a tenth runs
// (Repetitions): the median of its runs stands for it.
constexpr int kRepetitions = 5;

// The console output as usual, and each benchmark's rate (one counter, such as
// "items_per_second") kept by name for the summary lines printed at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(std::string counter = "items_per_second")
      : counter_(std::move(counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override;

  // The rate of the benchmark `name` (without its "/..." arguments); 0 when it failed or
  // did not run. With repetitions, the median.
  double Rate(const std::string& name) const;

 private:
  const std::string counter_;
  std::map<std::string, double> rates_;
};

// Prints "name: ours/reference = X.XX", or "= nan" unless both rates are above zero.
void PrintRatio(const char* name, double ours, double reference);

// The geometric mean of per-case ratios, so no one case weighs more for being
// slower; 0 (PrintRatio's "nan") unless all `expected` cases gave one above 0.
double GeometricMean(const std::vector<double>& ratios, size_t expected);

// Registers `fn(state, arg)` as `name`, run long enough to be steady and
// kRepetitions times (the reporter keeps the median).
template <typename Fn, typename Arg>
void RegisterRepeated(const std::string& name, Fn fn, const Arg& arg) {
  benchmark::RegisterBenchmark(name.c_str(), fn, arg)->MinTime(0.3)->Repetitions(kRepetitions);
}

}  // namespace bench
}  // namespace zelk

#endif  // BENCH_COMMON_SUMMARY_REPORTER_H_
