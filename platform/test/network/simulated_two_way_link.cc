#include "test/network/simulated_two_way_link.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace webrtc {

SimulatedTwoWayLink::SimulatedTwoWayLink(rtc::Thread* thread,
                                         const BuiltInNetworkBehaviorConfig& config,
                                         uint64_t seed)
    : thread_(thread), outgoing_(config, seed, nullptr), incoming_(config, seed + 1, nullptr) {}

SimulatedTwoWayLink::~SimulatedTwoWayLink() = default;

void SimulatedTwoWayLink::SetConfig(const BuiltInNetworkBehaviorConfig& config) {
  outgoing_.SetConfig(config);
  incoming_.SetConfig(config);
}

void SimulatedTwoWayLink::Send(bool outgoing, std::vector<uint8_t> packet, Receiver receiver) {
  (outgoing ? outgoing_ : incoming_).Send(std::move(packet), std::move(receiver));
  ScheduleProcess();
}

const SimulatedPacketPipe::Stats& SimulatedTwoWayLink::stats(bool outgoing) const {
  return outgoing ? outgoing_.stats() : incoming_.stats();
}

void SimulatedTwoWayLink::ScheduleProcess() {
  if (process_scheduled_) return;
  std::optional<int64_t> wait;
  for (const SimulatedPacketPipe* pipe : {&outgoing_, &incoming_}) {
    std::optional<int64_t> w = pipe->TimeUntilNextProcessMs();
    if (w && (!wait || *w < *wait)) wait = w;
  }
  if (!wait) return;
  process_scheduled_ = true;
  std::weak_ptr<int> alive = alive_;
  thread_->PostDelayedTask(
      RTC_FROM_HERE,
      [this, alive] {
        if (!alive.lock()) return;
        process_scheduled_ = false;
        // A receiver may send again (or drop the link's last user); the
        // pipes hold nothing across their calls.
        outgoing_.Process();
        if (!alive.lock()) return;
        incoming_.Process();
        if (!alive.lock()) return;
        ScheduleProcess();
      },
      static_cast<uint32_t>(std::max<int64_t>(0, *wait)));
}

}  // namespace webrtc
