/*
 * Routes each packet into the pipe for its direction and wraps the callbacks of RTP packets so
 * that their fate is counted per SSRC. Each Send then makes sure a delayed task is pending; that
 * task processes both pipes and schedules the next one, until neither has a packet in flight.
 */
#include "test/network/simulated_two_way_link.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace webrtc {
namespace {

// The SSRC of an RTP packet (version 2, not an RTCP payload type, RFC 5761
// 4); nothing for RTCP, STUN, DTLS or anything else.
std::optional<uint32_t> RtpSsrc(const std::vector<uint8_t>& p) {
  // 12 bytes is the fixed RTP header; the top two bits of the first byte hold the version.
  if (p.size() < 12 || (p[0] & 0xC0) != 0x80) return std::nullopt;
  const uint8_t pt = p[1] & 0x7F;
  // RTCP types 192 to 223 land here once the top bit is masked off: a sender report, 200, becomes
  // 72.
  if (pt >= 64 && pt <= 95) return std::nullopt;
  return (uint32_t{p[8]} << 24) | (uint32_t{p[9]} << 16) | (uint32_t{p[10]} << 8) | p[11];
}

}  // namespace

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
  SimulatedPacketPipe& pipe = outgoing ? outgoing_ : incoming_;
  std::optional<uint32_t> ssrc = RtpSsrc(packet);
  if (!ssrc) {
    pipe.Send(std::move(packet), std::move(receiver));
  } else {
    // The pipes run their callbacks only while this link lives.
    SsrcStats* counts = &(outgoing ? outgoing_ssrcs_ : incoming_ssrcs_)[*ssrc];
    // Inserting into a std::map does not move its other entries, so the pointers captured below
    // stay valid as new SSRCs appear.
    SsrcTrack* track = &(outgoing ? outgoing_tracks_ : incoming_tracks_)[*ssrc];
    // Read before the packet is moved away; network byte order, so bytes 0x12 0x34 give 0x1234.
    const uint16_t seq = static_cast<uint16_t>((packet[2] << 8) | packet[3]);
    ++counts->sent;
    if (track->sent.insert(seq).second) ++counts->unique_sent;
    pipe.Send(
        std::move(packet),
        [counts, track, seq, receiver = std::move(receiver)](std::vector<uint8_t> p,
                                                             int64_t arrival_us) {
          ++counts->delivered;
          if (track->delivered.insert(seq).second) ++counts->unique_delivered;
          receiver(std::move(p), arrival_us);
        },
        [counts] { ++counts->lost; });
  }
  ScheduleProcess();
}

const SimulatedPacketPipe::Stats& SimulatedTwoWayLink::stats(bool outgoing) const {
  return outgoing ? outgoing_.stats() : incoming_.stats();
}

void SimulatedTwoWayLink::ScheduleProcess() {
  // One task at a time serves both pipes.
  if (process_scheduled_) return;
  std::optional<int64_t> wait;
  for (const SimulatedPacketPipe* pipe : {&outgoing_, &incoming_}) {
    std::optional<int64_t> w = pipe->TimeUntilNextProcessMs();
    // The earlier of the two pipes decides: waits of 7 and 3 ms give 3.
    if (w && (!wait || *w < *wait)) wait = w;
  }
  if (!wait) return;
  process_scheduled_ = true;
  std::weak_ptr<int> alive = alive_;
  thread_->PostDelayedTask(
      RTC_FROM_HERE,
      [this, alive] {
        if (!alive.lock()) return;
        // Cleared before the pipes run; otherwise the ScheduleProcess below would return at once
        // and deliveries would stop.
        process_scheduled_ = false;
        // A receiver may send again (or drop the link's last user); the
        // pipes hold nothing across their calls.
        outgoing_.Process();
        // A receiver may have destroyed the link, and then no member may be touched.
        if (!alive.lock()) return;
        incoming_.Process();
        if (!alive.lock()) return;
        ScheduleProcess();
      },
      static_cast<uint32_t>(std::max<int64_t>(0, *wait)));
}

}  // namespace webrtc
