#include "net/mtr/hop_stats.h"

#include <algorithm>
#include <cmath>

namespace zelk {

void HopStats::OnProbeSent() {
  ++sent_;
}

void HopStats::OnProbeWithdrawn() {
  if (sent_ > answered_)
    --sent_;
}

void HopStats::OnProbeTimedOut() {
  if (host_.empty())
    host_ = kTimedOutHost;
}

void HopStats::OnProbeAnswered(int64_t rtt_ms, const std::string& host) {
  // Callers pass each probe once; the guard keeps the figures sane anyway.
  if (answered_ >= sent_)
    return;
  rtt_ms = std::max<int64_t>(rtt_ms, 0);
  last_ = rtt_ms;
  sum_ += rtt_ms;
  sum_squares_ += static_cast<double>(rtt_ms) * static_cast<double>(rtt_ms);
  if (best_ < 0 || rtt_ms < best_)
    best_ = rtt_ms;
  worst_ = std::max(worst_, rtt_ms);
  if (!host.empty())
    host_ = host;
  ++answered_;
}

int HopStats::LossPercent() const {
  if (sent_ <= 0)
    return 0;
  double loss = 100.0 - answered_ * 100.0 / sent_;
  return static_cast<int>(std::lround(std::clamp(loss, 0.0, 100.0)));
}

int HopStats::Avg() const {
  if (answered_ <= 0)
    return 0;
  return static_cast<int>(
      std::lround(static_cast<double>(sum_) / answered_));
}

int HopStats::Best() const {
  return best_ < 0 ? 0 : static_cast<int>(best_);
}

int HopStats::Worst() const {
  return static_cast<int>(worst_);
}

int HopStats::StDev() const {
  if (answered_ <= 0)
    return 0;
  double mean = static_cast<double>(sum_) / answered_;
  // Rounding can leave the variance a hair below zero for equal samples.
  double variance = std::max(0.0, sum_squares_ / answered_ - mean * mean);
  return static_cast<int>(std::lround(std::sqrt(variance)));
}

HopSummary HopStats::Summary() const {
  HopSummary summary;
  summary.host = host_.empty() ? kTimedOutHost : host_;
  summary.loss_percent = LossPercent();
  summary.sent = sent_;
  summary.last = static_cast<int>(last_);
  summary.avg = Avg();
  summary.best = Best();
  summary.worst = Worst();
  summary.stdev = StDev();
  return summary;
}

}  // namespace zelk
