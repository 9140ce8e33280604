#ifndef SDK_ZCORE_NET_TEST_EVENT_RECORDER_H_
#define SDK_ZCORE_NET_TEST_EVENT_RECORDER_H_

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace zelk {
namespace test {

// Events of any thread, kept in arrival order as text, that a test can wait
// for. Waits are bounded in real time: network events take real time even
// when a fake clock drives the timers.
class EventRecorder {
 public:
  static constexpr int kWaitMs = 10000;

  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(event);
    cv_.notify_all();
  }

  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    events_.clear();
  }

  // How many events start with `prefix`.
  int Count(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mu_);
    return CountLocked(prefix);
  }

  // Waits until `count` events start with `prefix`.
  bool WaitFor(const std::string& prefix, int count = 1, int timeout_ms = kWaitMs) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                        [&] { return CountLocked(prefix) >= count; });
  }

  // The first event that starts with `prefix`, or "".
  std::string Find(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mu_);
    for (const std::string& e : events_) {
      if (e.compare(0, prefix.size(), prefix) == 0) return e;
    }
    return "";
  }

  // Index of the first event starting with `prefix`, -1 when none.
  int IndexOf(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = 0; i < events_.size(); ++i) {
      if (events_[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  int CountLocked(const std::string& prefix) const {
    return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const std::string& e) {
      return e.compare(0, prefix.size(), prefix) == 0;
    }));
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

}  // namespace test
}  // namespace zelk

#endif  // SDK_ZCORE_NET_TEST_EVENT_RECORDER_H_
