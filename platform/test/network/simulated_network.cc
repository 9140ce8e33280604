#include "test/network/simulated_network.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

SimulatedNetwork::SimulatedNetwork(const BuiltInNetworkBehaviorConfig& config, uint64_t seed)
    : config_(config), rng_(seed) {}

void SimulatedNetwork::SetConfig(const BuiltInNetworkBehaviorConfig& config) {
  config_ = config;
}

double SimulatedNetwork::Uniform() {
  // 53 random bits: the same value on every standard library, unlike the
  // library's distributions.
  return static_cast<double>(rng_() >> 11) * (1.0 / 9007199254740992.0);
}

double SimulatedNetwork::Gaussian() {
  // Box-Muller; 1 - u keeps the logarithm finite.
  const double u1 = 1.0 - Uniform();
  const double u2 = Uniform();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

bool SimulatedNetwork::DrawLoss() {
  const double p = std::clamp(config_.loss_percent, 0, 100) / 100.0;
  if (p <= 0.0)
    return false;
  if (config_.avg_burst_loss_length <= 1)
    return Uniform() < p;
  // Two states. Leaving a burst with chance 1/L gives bursts of mean
  // length L; entering it with chance p / (L (1 - p)) keeps the share of
  // lost packets at p.
  const double burst = config_.avg_burst_loss_length;
  if (in_burst_) {
    if (Uniform() < 1.0 / burst)
      in_burst_ = false;
  } else {
    const double enter = p >= 1.0 ? 1.0 : std::min(1.0, p / (burst * (1.0 - p)));
    if (Uniform() < enter)
      in_burst_ = true;
  }
  return in_burst_;
}

bool SimulatedNetwork::EnqueuePacket(const PacketInFlightInfo& packet) {
  const int64_t now_us = std::max(packet.send_time_us, last_send_time_us_);
  last_send_time_us_ = now_us;
  while (!link_queue_.empty() && link_queue_.front() <= now_us)
    link_queue_.pop_front();
  if (config_.queue_length_packets > 0 && link_queue_.size() >= config_.queue_length_packets)
    return false;

  int64_t exit_us = now_us;
  if (config_.link_capacity_kbps > 0) {
    const int64_t bits = 8 * static_cast<int64_t>(packet.size + std::max(config_.packet_overhead, 0));
    // kbps is bits per ms: bits * 1000 / kbps microseconds, rounded up.
    const int64_t tx_us = (bits * 1000 + config_.link_capacity_kbps - 1) / config_.link_capacity_kbps;
    exit_us = std::max(now_us, link_free_at_us_) + tx_us;
    link_free_at_us_ = exit_us;
    link_queue_.push_back(exit_us);
  }

  InFlight entry{packet.packet_id, exit_us, exit_us, DrawLoss()};
  if (!entry.lost) {
    int64_t delay_us = int64_t{std::max(config_.queue_delay_ms, 0)} * 1000;
    if (config_.delay_standard_deviation_ms > 0) {
      delay_us += static_cast<int64_t>(
          std::llround(Gaussian() * config_.delay_standard_deviation_ms * 1000.0));
      delay_us = std::max<int64_t>(delay_us, 0);
    }
    int64_t arrival_us = exit_us + delay_us;
    if (!config_.allow_reordering)
      arrival_us = std::max(arrival_us, last_arrival_us_);
    last_arrival_us_ = std::max(last_arrival_us_, arrival_us);
    entry.deliver_at_us = arrival_us;
  }
  in_flight_.push_back(entry);
  return true;
}

std::vector<PacketDeliveryInfo> SimulatedNetwork::DequeueDeliverablePackets(
    int64_t receive_time_us) {
  std::vector<InFlight> due;
  auto split = std::stable_partition(in_flight_.begin(), in_flight_.end(),
                                     [&](const InFlight& p) { return p.deliver_at_us > receive_time_us; });
  due.assign(split, in_flight_.end());
  in_flight_.erase(split, in_flight_.end());
  // Equal times keep the order of enqueueing (stable).
  std::stable_sort(due.begin(), due.end(), [](const InFlight& a, const InFlight& b) {
    return a.deliver_at_us < b.deliver_at_us;
  });
  std::vector<PacketDeliveryInfo> out;
  out.reserve(due.size());
  for (const InFlight& p : due) {
    out.push_back({p.packet_id, p.lost ? PacketDeliveryInfo::kNotReceived : p.deliver_at_us});
  }
  return out;
}

std::optional<int64_t> SimulatedNetwork::NextDeliveryTimeUs() const {
  std::optional<int64_t> next;
  for (const InFlight& p : in_flight_) {
    if (!next || p.deliver_at_us < *next)
      next = p.deliver_at_us;
  }
  return next;
}

}  // namespace webrtc
