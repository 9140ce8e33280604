#ifndef TEST_FEC_HARNESS_FEC_HARNESS_LINK_H_
#define TEST_FEC_HARNESS_FEC_HARNESS_LINK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "api/call/transport.h"
#include "call/call.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"
#include "test/network/simulated_packet_pipe.h"

namespace webrtc {

// One direction of the wire between two Calls: a Transport whose packets
// cross a seeded link simulator and end in the far Call's packet receiver
// on that Call's worker thread. Sending may come from any thread (the
// pacer, a worker); Pump() moves what is due, from the driving thread.
class FecHarnessLink : public Transport {
 public:
  // Sees every packet as sent, before the link may lose it.
  using SentObserver = std::function<void(const uint8_t* data, size_t size)>;
  // Sees every packet the link lets through, on the driving thread, just
  // before the far Call gets it.
  using ArrivedObserver = std::function<void(const uint8_t* data, size_t size)>;

  FecHarnessLink(const BuiltInNetworkBehaviorConfig& config, uint64_t seed);
  ~FecHarnessLink() override;

  // Where packets end; `thread` is the far Call's worker thread.
  void SetDestination(Call* call, rtc::Thread* thread);
  void SetSentObserver(SentObserver observer);
  void SetArrivedObserver(ArrivedObserver observer);

  // Transport.
  bool SendRtp(const uint8_t* data, size_t size, const PacketOptions& options) override;
  bool SendRtcp(const uint8_t* data, size_t size) override;

  // Delivers everything the link has let through by now. Returns how many.
  size_t Pump();

  SimulatedPacketPipe::Stats stats() const;

 private:
  void Send(const uint8_t* data, size_t size);

  mutable Mutex lock_;
  SimulatedPacketPipe pipe_;
  std::vector<std::pair<std::vector<uint8_t>, int64_t>> arrived_;
  SentObserver sent_observer_;
  ArrivedObserver arrived_observer_;
  Call* destination_ = nullptr;
  rtc::Thread* destination_thread_ = nullptr;
};

}  // namespace webrtc

#endif  // TEST_FEC_HARNESS_FEC_HARNESS_LINK_H_
