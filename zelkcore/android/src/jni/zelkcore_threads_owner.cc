/*
 * Starts and owns the network, worker and signaling threads an engine runs on, and keeps one
 * process-wide atomic mark of the owner the engine uses. The mark is just an address to compare
 * with and keeps no owner alive.
 */
#include "zelkcore_threads_owner.h"

#include <atomic>

#include "rtc_base/checks.h"

namespace zelk {
namespace jni {
namespace {

std::atomic<const ZELKCoreThreadsOwner*> g_engine_owner{nullptr};

}  // namespace

ZELKCoreThreadsOwner::ZELKCoreThreadsOwner() {
  network_thread_ = rtc::Thread::CreateWithSocketServer();
  network_thread_->SetName("network_thread", nullptr);
  RTC_CHECK(network_thread_->Start()) << "Failed to start thread";
  worker_thread_ = rtc::Thread::Create();
  worker_thread_->SetName("worker_thread", nullptr);
  RTC_CHECK(worker_thread_->Start()) << "Failed to start thread";
  signaling_thread_ = rtc::Thread::Create();
  signaling_thread_->SetName("signaling_thread", nullptr);
  RTC_CHECK(signaling_thread_->Start()) << "Failed to start thread";
}

ZELKCoreThreadsOwner::~ZELKCoreThreadsOwner() {
  // The threads end in the reverse of their start order, and each reset waits for its thread to
  // finish.
  signaling_thread_.reset();
  worker_thread_.reset();
  network_thread_.reset();
}

void ZELKCoreThreadsOwner::SetEngineOwner(ZELKCoreThreadsOwner* owner) {
  g_engine_owner.store(owner);
}

bool ZELKCoreThreadsOwner::IsEngineOwner(const ZELKCoreThreadsOwner* owner) {
  // A null owner never matches, even while the mark itself is null.
  return owner && g_engine_owner.load() == owner;
}

}  // namespace jni
}  // namespace zelk
