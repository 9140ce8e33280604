#ifndef TEST_NETWORK_SIMULATED_TWO_WAY_LINK_H_
#define TEST_NETWORK_SIMULATED_TWO_WAY_LINK_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "rtc_base/thread.h"
#include "test/network/simulated_network.h"
#include "test/network/simulated_packet_pipe.h"

namespace webrtc {

// Both directions of a simulated link that a test stands between two layers
// on one thread: each direction is a SimulatedPacketPipe with its own
// generator (outgoing `seed`, incoming `seed + 1`), processed by delayed
// tasks on `thread`, so the fake clock drives it. Each packet says where it
// goes once across. `thread` only; tasks left behind after destruction do
// nothing.
class SimulatedTwoWayLink {
 public:
  using Receiver = SimulatedPacketPipe::Receiver;

  SimulatedTwoWayLink(rtc::Thread* thread, const BuiltInNetworkBehaviorConfig& config,
                      uint64_t seed);
  ~SimulatedTwoWayLink();
  SimulatedTwoWayLink(const SimulatedTwoWayLink&) = delete;
  SimulatedTwoWayLink& operator=(const SimulatedTwoWayLink&) = delete;

  // Both directions, for packets sent from now on.
  void SetConfig(const BuiltInNetworkBehaviorConfig& config);
  void Send(bool outgoing, std::vector<uint8_t> packet, Receiver receiver);
  const SimulatedPacketPipe::Stats& stats(bool outgoing) const;

 private:
  void ScheduleProcess();

  rtc::Thread* const thread_;
  SimulatedPacketPipe outgoing_;
  SimulatedPacketPipe incoming_;
  bool process_scheduled_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace webrtc

#endif  // TEST_NETWORK_SIMULATED_TWO_WAY_LINK_H_
