#ifndef MODULES_CONGESTION_CONTROLLER_TEST_SIMULATED_BOTTLENECK_H_
#define MODULES_CONGESTION_CONTROLLER_TEST_SIMULATED_BOTTLENECK_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace webrtc {
namespace test {

// A deterministic bottleneck for tests: seeded random loss, then a
// drop-tail FIFO served at a fixed rate, then a fixed propagation delay.
// Packets must be offered in send order; the arrival time is known at once
// because nothing later can overtake them.
class SimulatedBottleneck {
 public:
  struct Config {
    int64_t capacity_bps = 1000000;
    int64_t propagation_delay_ms = 25;
    size_t queue_limit_bytes = 60000;
    double random_loss = 0.0;
    uint32_t seed = 1;
  };

  explicit SimulatedBottleneck(const Config& config) : config_(config), rng_(config.seed) {}

  void SetCapacity(int64_t capacity_bps) { config_.capacity_bps = capacity_bps; }
  void SetRandomLoss(double loss) { config_.random_loss = loss; }

  // Arrival time in microseconds, or nothing when the packet was lost.
  std::optional<int64_t> Send(size_t size_bytes, int64_t send_time_us) {
    ++offered_;
    if (config_.random_loss > 0 && NextUniform() < config_.random_loss) {
      ++lost_;
      return std::nullopt;
    }
    while (!in_queue_.empty() && in_queue_.front().first <= send_time_us) {
      queued_bytes_ -= in_queue_.front().second;
      in_queue_.pop_front();
    }
    if (queued_bytes_ + size_bytes > config_.queue_limit_bytes) {
      ++lost_;
      return std::nullopt;
    }
    const int64_t start_us = std::max(send_time_us, last_departure_us_);
    const int64_t service_us =
        static_cast<int64_t>(size_bytes) * 8 * 1000000 / config_.capacity_bps;
    last_departure_us_ = start_us + service_us;
    in_queue_.emplace_back(last_departure_us_, size_bytes);
    queued_bytes_ += size_bytes;
    last_queue_delay_us_ = last_departure_us_ - send_time_us;
    return last_departure_us_ + config_.propagation_delay_ms * 1000;
  }

  int64_t last_queue_delay_ms() const { return last_queue_delay_us_ / 1000; }
  int64_t offered() const { return offered_; }
  int64_t lost() const { return lost_; }

 private:
  double NextUniform() {
    // Linear congruential generator: same numbers on every platform.
    rng_ = rng_ * 1664525u + 1013904223u;
    return (rng_ >> 8) / static_cast<double>(1u << 24);
  }

  Config config_;
  uint32_t rng_;
  std::deque<std::pair<int64_t, size_t>> in_queue_;  // (departure us, bytes)
  size_t queued_bytes_ = 0;
  int64_t last_departure_us_ = 0;
  int64_t last_queue_delay_us_ = 0;
  int64_t offered_ = 0;
  int64_t lost_ = 0;
};

}  // namespace test
}  // namespace webrtc

#endif  // MODULES_CONGESTION_CONTROLLER_TEST_SIMULATED_BOTTLENECK_H_
