#include "rtc_base/clock_waiters.h"

#include <algorithm>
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

}  // namespace rtc
