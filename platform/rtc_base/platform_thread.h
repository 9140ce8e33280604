#ifndef RTC_BASE_PLATFORM_THREAD_H_
#define RTC_BASE_PLATFORM_THREAD_H_

#include <functional>
#include <string>
#include <thread>

namespace rtc {

enum class ThreadPriority { kLow, kNormal, kHigh, kRealtime };

// A named, joinable OS thread. The name is set on the thread itself (Linux
// keeps the first 15 characters) so it shows in debuggers and `top -H`.
class PlatformThread {
 public:
  PlatformThread() = default;
  PlatformThread(PlatformThread&& other) noexcept;
  PlatformThread& operator=(PlatformThread&& other) noexcept;
  PlatformThread(const PlatformThread&) = delete;
  PlatformThread& operator=(const PlatformThread&) = delete;
  // Joins a thread still running.
  ~PlatformThread();

  static PlatformThread SpawnJoinable(std::function<void()> thread_function,
                                      const std::string& name,
                                      ThreadPriority priority = ThreadPriority::kNormal);

  bool empty() const { return !thread_.joinable(); }
  void Finalize();  // joins
  const std::string& name() const { return name_; }

  static void SetCurrentThreadName(const std::string& name);

 private:
  std::thread thread_;
  std::string name_;
};

// Identifier of the calling OS thread, as logs print it.
long CurrentThreadId();

}  // namespace rtc

#endif  // RTC_BASE_PLATFORM_THREAD_H_
