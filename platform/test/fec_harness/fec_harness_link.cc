#include "test/fec_harness/fec_harness_link.h"

#include <utility>

#include "rtc_base/copy_on_write_buffer.h"

namespace webrtc {

FecHarnessLink::FecHarnessLink(const BuiltInNetworkBehaviorConfig& config, uint64_t seed)
    : pipe_(config, seed, [this](std::vector<uint8_t> packet, int64_t arrival_us) {
        // Called from Process, under lock_.
        arrived_.emplace_back(std::move(packet), arrival_us);
      }) {}

FecHarnessLink::~FecHarnessLink() = default;

void FecHarnessLink::SetDestination(Call* call, rtc::Thread* thread) {
  MutexLock lock(&lock_);
  destination_ = call;
  destination_thread_ = thread;
}

void FecHarnessLink::SetSentObserver(SentObserver observer) {
  MutexLock lock(&lock_);
  sent_observer_ = std::move(observer);
}

void FecHarnessLink::SetArrivedObserver(ArrivedObserver observer) {
  MutexLock lock(&lock_);
  arrived_observer_ = std::move(observer);
}

bool FecHarnessLink::SendRtp(const uint8_t* data, size_t size, const PacketOptions&) {
  Send(data, size);
  return true;
}

bool FecHarnessLink::SendRtcp(const uint8_t* data, size_t size) {
  Send(data, size);
  return true;
}

void FecHarnessLink::Send(const uint8_t* data, size_t size) {
  MutexLock lock(&lock_);
  if (sent_observer_)
    sent_observer_(data, size);
  pipe_.Send(data, size);
}

size_t FecHarnessLink::Pump() {
  std::vector<std::pair<std::vector<uint8_t>, int64_t>> arrived;
  Call* destination;
  rtc::Thread* thread;
  ArrivedObserver observer;
  {
    MutexLock lock(&lock_);
    pipe_.Process();
    arrived.swap(arrived_);
    destination = destination_;
    thread = destination_thread_;
    observer = arrived_observer_;
  }
  if (observer) {
    for (const auto& entry : arrived) observer(entry.first.data(), entry.first.size());
  }
  if (destination == nullptr || thread == nullptr || arrived.empty())
    return 0;
  // Outside the lock: the far Call may answer at once (RTCP, RTX) through
  // the other link, or through this one.
  thread->Invoke<void>(RTC_FROM_HERE, [&] {
    for (auto& [packet, arrival_us] : arrived) {
      destination->Receiver()->DeliverPacket(cricket::MEDIA_TYPE_VIDEO,
                                             rtc::CopyOnWriteBuffer(packet.data(), packet.size()),
                                             arrival_us);
    }
  });
  return arrived.size();
}

SimulatedPacketPipe::Stats FecHarnessLink::stats() const {
  MutexLock lock(&lock_);
  return pipe_.stats();
}

}  // namespace webrtc
