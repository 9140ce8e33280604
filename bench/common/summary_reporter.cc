#include "bench/common/summary_reporter.h"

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

}  // namespace bench
}  // namespace zelk
