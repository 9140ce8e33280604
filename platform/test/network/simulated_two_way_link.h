#ifndef TEST_NETWORK_SIMULATED_TWO_WAY_LINK_H_
#define TEST_NETWORK_SIMULATED_TWO_WAY_LINK_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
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

  // What became of the RTP packets of one SSRC in one direction (RTCP not
  // counted). SRTP leaves the header readable, so this works on protected
  // packets too.
  struct SsrcStats {
    size_t sent = 0;
    size_t delivered = 0;
    size_t lost = 0;  // random loss and queue drops
    // By sequence number: a retransmission that gets through repairs a
    // loss, so what never arrived is unique_sent - unique_delivered (less
    // what is still in flight).
    size_t unique_sent = 0;
    size_t unique_delivered = 0;
  };

  // Both directions, for packets sent from now on.
  void SetConfig(const BuiltInNetworkBehaviorConfig& config);
  void Send(bool outgoing, std::vector<uint8_t> packet, Receiver receiver);
  const SimulatedPacketPipe::Stats& stats(bool outgoing) const;
  const std::map<uint32_t, SsrcStats>& ssrc_stats(bool outgoing) const {
    return outgoing ? outgoing_ssrcs_ : incoming_ssrcs_;
  }

 private:
  void ScheduleProcess();

  rtc::Thread* const thread_;
  SimulatedPacketPipe outgoing_;
  SimulatedPacketPipe incoming_;
  struct SsrcTrack {
    SsrcStats* stats = nullptr;
    std::set<uint16_t> sent;
    std::set<uint16_t> delivered;
  };
  std::map<uint32_t, SsrcStats> outgoing_ssrcs_;
  std::map<uint32_t, SsrcStats> incoming_ssrcs_;
  std::map<uint32_t, SsrcTrack> outgoing_tracks_;
  std::map<uint32_t, SsrcTrack> incoming_tracks_;
  bool process_scheduled_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace webrtc

#endif  // TEST_NETWORK_SIMULATED_TWO_WAY_LINK_H_
