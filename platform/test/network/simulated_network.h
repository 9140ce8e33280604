#ifndef TEST_NETWORK_SIMULATED_NETWORK_H_
#define TEST_NETWORK_SIMULATED_NETWORK_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <vector>

namespace webrtc {

// What the simulated link does to packets. Zero means "none" for every
// field (no delay, no loss, unlimited rate and queue).
struct BuiltInNetworkBehaviorConfig {
  // Packets waiting for the rate-limited link; more are dropped on arrival.
  size_t queue_length_packets = 0;
  // Fixed one-way delay added after the link.
  int queue_delay_ms = 0;
  // Standard deviation of a Gaussian jitter added to the delay (cut at 0).
  int delay_standard_deviation_ms = 0;
  // Link rate; 0 is unlimited.
  int link_capacity_kbps = 0;
  // Chance of losing a packet, in percent.
  int loss_percent = 0;
  // With jitter, whether a packet may overtake an earlier one.
  bool allow_reordering = false;
  // Mean length of a burst of losses (Gilbert-Elliott); 0 or 1 is
  // independent loss.
  int avg_burst_loss_length = 0;
  // Bytes added to every packet for the rate (IP/UDP headers and such).
  int packet_overhead = 0;
};

struct PacketInFlightInfo {
  size_t size = 0;
  int64_t send_time_us = 0;
  uint64_t packet_id = 0;
};

struct PacketDeliveryInfo {
  static constexpr int64_t kNotReceived = -1;
  uint64_t packet_id = 0;
  // kNotReceived for a lost packet.
  int64_t receive_time_us = kNotReceived;
};

// An in-process link: a rate-limited queue, random loss, delay and jitter.
// Every random choice comes from one generator seeded at construction and
// is taken in the order packets are enqueued, so one seed and one packet
// sequence give the same outcome on every run. Time is whatever the caller
// passes in (microseconds); nothing here reads a clock. Not thread-safe.
class SimulatedNetwork {
 public:
  SimulatedNetwork(const BuiltInNetworkBehaviorConfig& config, uint64_t seed);
  SimulatedNetwork(const SimulatedNetwork&) = delete;
  SimulatedNetwork& operator=(const SimulatedNetwork&) = delete;

  // Applies to packets enqueued from now on; those in flight keep the
  // behaviour they got.
  void SetConfig(const BuiltInNetworkBehaviorConfig& config);
  const BuiltInNetworkBehaviorConfig& config() const { return config_; }

  // False when the queue is full: the packet is dropped (and not reported
  // by DequeueDeliverablePackets). Send times must not go backwards.
  bool EnqueuePacket(const PacketInFlightInfo& packet);
  // Packets whose fate is known by `receive_time_us`, in the order they
  // arrive; lost ones carry kNotReceived, at the time they would have left
  // the link.
  std::vector<PacketDeliveryInfo> DequeueDeliverablePackets(int64_t receive_time_us);
  // When DequeueDeliverablePackets will next have something, if anything
  // is in flight.
  std::optional<int64_t> NextDeliveryTimeUs() const;

  size_t packets_in_flight() const { return in_flight_.size(); }

 private:
  struct InFlight {
    uint64_t packet_id;
    int64_t link_exit_us;   // when it has left the rate-limited link
    int64_t deliver_at_us;  // when its fate is reported
    bool lost;
  };

  double Uniform();   // in [0, 1)
  double Gaussian();  // mean 0, deviation 1
  bool DrawLoss();

  BuiltInNetworkBehaviorConfig config_;
  std::mt19937_64 rng_;
  // Gilbert-Elliott state: true while in a loss burst.
  bool in_burst_ = false;
  int64_t link_free_at_us_ = 0;
  int64_t last_arrival_us_ = 0;
  int64_t last_send_time_us_ = 0;
  // Link exit times of packets still queued for the link, oldest first.
  std::deque<int64_t> link_queue_;
  std::vector<InFlight> in_flight_;
};

}  // namespace webrtc

#endif  // TEST_NETWORK_SIMULATED_NETWORK_H_
