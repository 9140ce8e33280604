#include "bench/common/summary_reporter.h"

#include <cmath>
#include <cstdio>

namespace zelk {
namespace bench {

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred)
      continue;
    // Of repetitions only the median stands for the benchmark: one run
    // slowed by the machine's load moves the mean, not the median.
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
      continue;
    auto it = run.counters.find(counter_);
    if (it == run.counters.end())
      continue;
    const std::string name = run.benchmark_name();
    rates_[name.substr(0, name.find('/'))] = it->second;
  }
  ConsoleReporter::ReportRuns(runs);
}

double SummaryReporter::Rate(const std::string& name) const {
  auto it = rates_.find(name);
  return it == rates_.end() ? 0.0 : it->second;
}

void PrintRatio(const char* name, double ours, double reference) {
  if (ours > 0 && reference > 0)
    printf("%s: ours/reference = %.2f\n", name, ours / reference);
  else
    printf("%s: ours/reference = nan\n", name);
}

double GeometricMean(const std::vector<double>& ratios, size_t expected) {
  if (ratios.size() != expected || expected == 0) return 0.0;
  double log_sum = 0;
  for (double r : ratios) {
    if (!(r > 0)) return 0.0;
    log_sum += std::log(r);
  }
  return std::exp(log_sum / static_cast<double>(expected));
}

}  // namespace bench
}  // namespace zelk
