#include "rtc_base/platform_thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

namespace rtc {

PlatformThread::PlatformThread(PlatformThread&& other) noexcept
    : thread_(std::move(other.thread_)), name_(std::move(other.name_)) {}

PlatformThread& PlatformThread::operator=(PlatformThread&& other) noexcept {
  Finalize();
  thread_ = std::move(other.thread_);
  name_ = std::move(other.name_);
  return *this;
}

PlatformThread::~PlatformThread() { Finalize(); }

PlatformThread PlatformThread::SpawnJoinable(std::function<void()> thread_function,
                                             const std::string& name, ThreadPriority) {
  PlatformThread t;
  t.name_ = name;
  t.thread_ = std::thread([fn = std::move(thread_function), name]() {
    SetCurrentThreadName(name);
    fn();
  });
  return t;
}

void PlatformThread::Finalize() {
  if (thread_.joinable()) thread_.join();
}

void PlatformThread::SetCurrentThreadName(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

long CurrentThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

}  // namespace rtc
