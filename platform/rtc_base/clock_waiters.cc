#include "rtc_base/clock_waiters.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "rtc_base/thread.h"

namespace rtc {
namespace {

struct Registry {
  std::mutex mu;
  std::vector<std::pair<std::mutex*, std::condition_variable*>> waiters;
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: used at exit
  return *r;
}

// Apart from the registry: a waiter counts itself while holding its own
// lock, which NotifyClockChanged takes inside the registry's.
struct BlockedCount {
  std::mutex mu;
  std::condition_variable cv;
  int64_t count = 0;
};

BlockedCount& blocked_count() {
  static BlockedCount* c = new BlockedCount();
  return *c;
}

}  // namespace

void RegisterClockWaiter(std::mutex* mu, std::condition_variable* cv) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  r.waiters.emplace_back(mu, cv);
}

void UnregisterClockWaiter(std::mutex* mu, std::condition_variable* cv) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = std::find(r.waiters.begin(), r.waiters.end(), std::make_pair(mu, cv));
  if (it != r.waiters.end()) r.waiters.erase(it);
}

void NotifyClockChanged() {
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mu);
    for (auto& w : r.waiters) {
      // Taking the waiter's lock orders this wake-up after its last look at
      // the clock, so it cannot be lost.
      std::lock_guard<std::mutex> waiter_lock(*w.first);
      w.second->notify_all();
    }
  }
  ThreadManager::Instance()->WakeAllThreads();
}

void NoteTimedWaitBlocked() {
  BlockedCount& c = blocked_count();
  std::lock_guard<std::mutex> lock(c.mu);
  ++c.count;
  c.cv.notify_all();
}

int64_t TimedWaitsBlocked() {
  BlockedCount& c = blocked_count();
  std::lock_guard<std::mutex> lock(c.mu);
  return c.count;
}

bool WaitForTimedWaitsBlocked(int64_t count, int max_real_ms) {
  BlockedCount& c = blocked_count();
  std::unique_lock<std::mutex> lock(c.mu);
  return c.cv.wait_for(lock, std::chrono::milliseconds(max_real_ms),
                       [&] { return c.count >= count; });
}

}  // namespace rtc
