/*
 * Collects send and arrival times under one mutex, so that the audio callbacks can add to them
 * while another thread asks for the delays.
 */
#include "bench/mouth_to_ear/mark_log.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace bench {

double MarkLog::NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void MarkLog::AddSent(double ms) {
  std::lock_guard<std::mutex> lock(mu_);
  sent_.push_back(ms);
}

void MarkLog::AddHeard(double ms) {
  std::lock_guard<std::mutex> lock(mu_);
  heard_.push_back(ms);
}

size_t MarkLog::sent() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sent_.size();
}

// With marks sent at 1000 and 2000 and one heard at 2090, upper_bound returns the end, the index
// becomes 1 and the delay is 90.
std::vector<double> MarkLog::Delays(double max_ms) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<double> out;
  std::vector<bool> used(sent_.size(), false);
  for (double h : heard_) {
    // sent_ is in time order: the latest one at or before h.
    auto it = std::upper_bound(sent_.begin(), sent_.end(), h);
    if (it == sent_.begin()) continue;
    const size_t i = static_cast<size_t>(it - sent_.begin()) - 1;
    if (used[i] || h - sent_[i] >= max_ms) continue;
    used[i] = true;
    out.push_back(h - sent_[i]);
  }
  return out;
}

// Takes a copy because it sorts; an empty input gives NAN.
double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench
