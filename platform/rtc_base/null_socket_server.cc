#include "rtc_base/null_socket_server.h"

#include <chrono>

namespace rtc {

bool NullSocketServer::Wait(int max_wait_ms, bool) {
  std::unique_lock<std::mutex> lock(mu_);
  if (max_wait_ms == kForever) {
    cv_.wait(lock, [this] { return woken_; });
  } else if (max_wait_ms > 0) {
    cv_.wait_for(lock, std::chrono::milliseconds(max_wait_ms), [this] { return woken_; });
  }
  woken_ = false;
  return true;
}

void NullSocketServer::WakeUp() {
  std::lock_guard<std::mutex> lock(mu_);
  woken_ = true;
  cv_.notify_all();
}

}  // namespace rtc
