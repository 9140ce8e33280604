// One direction of the wire between two Calls in a test, through the link
// simulator on the fake clock. Sending may come from any thread (the
// pacer); delivery happens in Deliver, on the worker thread.
#ifndef CALL_TEST_CALL_LINK_H_
#define CALL_TEST_CALL_LINK_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "api/call/transport.h"
#include "api/media_types.h"
#include "call/call.h"
#include "modules/rtp_rtcp/source/byte_io.h"
#include "rtc_base/copy_on_write_buffer.h"
#include "rtc_base/synchronization/mutex.h"
#include "test/network/simulated_packet_pipe.h"

namespace webrtc {
namespace test {

class CallLink : public Transport {
 public:
  CallLink(const BuiltInNetworkBehaviorConfig& config, uint64_t seed)
      : pipe_(config, seed, [this](std::vector<uint8_t> packet, int64_t arrival_us) {
          arrived_.push_back({std::move(packet), arrival_us});
        }) {}

  // Worker thread; null drops what arrives.
  void SetDestination(Call* call) { destination_ = call; }
  void SetConfig(const BuiltInNetworkBehaviorConfig& config) {
    MutexLock lock(&lock_);
    pipe_.SetConfig(config);
  }

  bool SendRtp(const uint8_t* data, size_t size, const PacketOptions&) override {
    MutexLock lock(&lock_);
    if (size >= 12) ++rtp_sent_[ReadBe32(data + 8)];
    pipe_.Send(data, size);
    return true;
  }
  bool SendRtcp(const uint8_t* data, size_t size) override {
    MutexLock lock(&lock_);
    pipe_.Send(data, size);
    return true;
  }

  // Worker thread: hands what is due by now to the destination, each RTP
  // packet shown to OnRtpArrival first.
  void Deliver() {
    std::vector<std::pair<std::vector<uint8_t>, int64_t>> arrived;
    {
      MutexLock lock(&lock_);
      pipe_.Process();
      arrived.swap(arrived_);
    }
    for (auto& [packet, arrival_us] : arrived) {
      const bool rtcp = packet.size() >= 2 && packet[1] >= 192 && packet[1] <= 223;
      if (!rtcp && packet.size() >= 12)
        OnRtpArrival(ReadBe32(packet.data() + 8), packet, arrival_us);
      if (destination_ != nullptr) {
        destination_->Receiver()->DeliverPacket(cricket::MEDIA_TYPE_VIDEO,
                                                rtc::CopyOnWriteBuffer(packet.data(), packet.size()),
                                                arrival_us);
      }
    }
  }

  // RTP packets sent so far with `ssrc` (padding included).
  size_t rtp_sent(uint32_t ssrc) const {
    MutexLock lock(&lock_);
    auto it = rtp_sent_.find(ssrc);
    return it == rtp_sent_.end() ? 0 : it->second;
  }

 protected:
  // Worker thread.
  virtual void OnRtpArrival(uint32_t /*ssrc*/, const std::vector<uint8_t>& /*packet*/,
                            int64_t /*arrival_us*/) {}

 private:
  mutable Mutex lock_;
  SimulatedPacketPipe pipe_;
  std::vector<std::pair<std::vector<uint8_t>, int64_t>> arrived_;
  std::map<uint32_t, size_t> rtp_sent_;
  Call* destination_ = nullptr;
};

}  // namespace test
}  // namespace webrtc

#endif  // CALL_TEST_CALL_LINK_H_
