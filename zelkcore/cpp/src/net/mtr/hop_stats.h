#ifndef NET_MTR_HOP_STATS_H_
#define NET_MTR_HOP_STATS_H_

#include <cstdint>
#include <string>

namespace zelk {

// What a route report says about one hop.
struct HopSummary {
  std::string host;
  int loss_percent = 0;  // Loss%
  int sent = 0;          // Snt
  int last = 0;          // Last (ms)
  int avg = 0;           // Avg (ms)
  int best = 0;          // Best (ms), 0 when nothing answered
  int worst = 0;         // Wrst (ms)
  int stdev = 0;         // StDev (ms)
};

// Round-trip statistics of one hop of a trace. Every figure it reports is
// finite and within range: answered never exceeds sent, loss lies in 0..100.
class HopStats {
 public:
  static constexpr const char* kTimedOutHost = "Request timed out";

  // A probe with this hop limit went out.
  void OnProbeSent();
  // A probe sent earlier ends without an outcome (the trace stopped while it
  // was in flight); it counts neither as answered nor as lost.
  void OnProbeWithdrawn();
  // A probe of this hop timed out: names the hop when nothing else has.
  void OnProbeTimedOut();
  // A probe of this hop was answered by `host` after `rtt_ms`.
  void OnProbeAnswered(int64_t rtt_ms, const std::string& host);

  int sent() const { return sent_; }
  int answered() const { return answered_; }
  const std::string& host() const { return host_; }

  int LossPercent() const;
  int Avg() const;
  int Best() const;
  int Worst() const;
  int StDev() const;
  HopSummary Summary() const;

 private:
  int sent_ = 0;
  int answered_ = 0;
  int64_t sum_ = 0;
  double sum_squares_ = 0;
  int64_t last_ = 0;
  int64_t best_ = -1;  // unset until the first answer
  int64_t worst_ = 0;
  std::string host_;
};

}  // namespace zelk

#endif  // NET_MTR_HOP_STATS_H_
