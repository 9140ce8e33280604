#ifndef TEST_NETWORK_SIMULATED_PACKET_PIPE_H_
#define TEST_NETWORK_SIMULATED_PACKET_PIPE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "test/network/simulated_network.h"

namespace webrtc {

// Carries datagrams through a SimulatedNetwork to a receiver, driven by
// rtc::TimeMicros (the fake clock in tests): Send now, Process whenever
// time has moved, and due packets reach the receiver. Counts what happened
// so a test can compare with the configured behaviour. Not thread-safe.
class SimulatedPacketPipe {
 public:
  using Receiver = std::function<void(std::vector<uint8_t> packet, int64_t arrival_time_us)>;

  struct Stats {
    size_t sent = 0;
    size_t delivered = 0;
    size_t lost = 0;          // dropped by random loss
    size_t queue_dropped = 0;  // dropped because the queue was full
    int64_t delivered_bytes = 0;
  };

  SimulatedPacketPipe(const BuiltInNetworkBehaviorConfig& config, uint64_t seed, Receiver receiver);

  void SetConfig(const BuiltInNetworkBehaviorConfig& config) { network_.SetConfig(config); }
  void Send(const uint8_t* data, size_t size);
  void Send(std::vector<uint8_t> packet);
  // This packet goes to `receiver` instead of the pipe's own (a link shared
  // by several endpoints says where each packet is bound); `lost`, when
  // given, is called instead if the packet is dropped.
  void Send(std::vector<uint8_t> packet, Receiver receiver,
            std::function<void()> lost = nullptr);
  // Delivers everything due by now.
  void Process();
  // Milliseconds until Process has work, if any packet is in flight.
  std::optional<int64_t> TimeUntilNextProcessMs() const;

  const Stats& stats() const { return stats_; }

 private:
  SimulatedNetwork network_;
  Receiver receiver_;
  struct Pending {
    std::vector<uint8_t> bytes;
    Receiver receiver;  // null: the pipe's own
    std::function<void()> lost;
  };

  uint64_t next_id_ = 0;
  std::map<uint64_t, Pending> packets_;
  Stats stats_;
};

}  // namespace webrtc

#endif  // TEST_NETWORK_SIMULATED_PACKET_PIPE_H_
