#ifndef BENCH_MOUTH_TO_EAR_MARK_LOG_H_
#define BENCH_MOUTH_TO_EAR_MARK_LOG_H_

// When each audible mark went into the sender and when it came out of the
// receiver, on one steady clock, and the delays they make.

#include <atomic>
#include <mutex>
#include <vector>

namespace bench {

class MarkLog {
 public:
  // Milliseconds of the steady clock.
  static double NowMs();

  // Marks are made only once armed (when the call is up), so none is lost
  // to setup.
  void Arm() { armed_ = true; }
  bool armed() const { return armed_; }

  void AddSent(double ms);
  void AddHeard(double ms);
  // Each heard mark against the latest mark sent before it, when that one
  // is less than `max_ms` older and not matched yet; marks that never came
  // out, or onsets without a mark (noise), give nothing.
  std::vector<double> Delays(double max_ms) const;
  size_t sent() const;

 private:
  std::atomic<bool> armed_{false};
  mutable std::mutex mu_;
  std::vector<double> sent_;
  std::vector<double> heard_;
};

double Median(std::vector<double> v);

}  // namespace bench

#endif  // BENCH_MOUTH_TO_EAR_MARK_LOG_H_
