#include "rtc_base/physical_socket_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

#include "rtc_base/logging.h"
#include "rtc_base/physical_socket.h"

namespace rtc {

PhysicalSocketServer::PhysicalSocketServer()
    : wakeup_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeup_fd_ < 0) RTC_LOG_ERRNO(LS_ERROR) << "eventfd failed; WakeUp will not work";
}

PhysicalSocketServer::~PhysicalSocketServer() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!dispatchers_.empty()) {
    RTC_LOG(LS_WARNING) << "Socket server destroyed with " << dispatchers_.size()
                        << " sockets still alive";
  }
  for (auto& entry : dispatchers_) entry.second->OnServerDestroyed();
  dispatchers_.clear();
  keys_.clear();
  if (wakeup_fd_ >= 0) ::close(wakeup_fd_);
}

Socket* PhysicalSocketServer::CreateSocket(int family, int type) {
  auto* socket = new PhysicalSocket(nullptr, family, type);
  if (!socket->Create()) {
    delete socket;
    return nullptr;
  }
  return socket;
}

AsyncSocket* PhysicalSocketServer::CreateAsyncSocket(int family, int type) {
  auto* socket = new PhysicalSocket(this, family, type);
  if (!socket->Create()) {
    delete socket;
    return nullptr;
  }
  return socket;
}

AsyncSocket* PhysicalSocketServer::WrapSocket(int fd) {
  int type = 0;
  socklen_t len = sizeof(type);
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) < 0) return nullptr;
  sockaddr_storage ss = {};
  len = sizeof(ss);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) < 0) return nullptr;
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return nullptr;
  sockaddr_storage peer = {};
  len = sizeof(peer);
  bool connected = ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
  return new PhysicalSocket(this, fd, ss.ss_family, type, connected);
}

void PhysicalSocketServer::Add(Dispatcher* dispatcher) {
  std::lock_guard<std::mutex> lock(mu_);
  if (keys_.count(dispatcher)) return;
  uint64_t key = next_key_++;
  dispatchers_[key] = dispatcher;
  keys_[dispatcher] = key;
}

void PhysicalSocketServer::Remove(Dispatcher* dispatcher) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = keys_.find(dispatcher);
  if (it == keys_.end()) return;
  dispatchers_.erase(it->second);
  keys_.erase(it);
}

size_t PhysicalSocketServer::dispatcher_count_for_testing() {
  std::lock_guard<std::mutex> lock(mu_);
  return dispatchers_.size();
}

void PhysicalSocketServer::WakeUp() {
  if (wakeup_fd_ < 0) return;
  uint64_t one = 1;
  // A full counter (EAGAIN) still wakes the poll: nothing is lost.
  ssize_t r = ::write(wakeup_fd_, &one, sizeof(one));
  (void)r;
}

bool PhysicalSocketServer::DrainWakeUp() {
  uint64_t count = 0;
  return ::read(wakeup_fd_, &count, sizeof(count)) == sizeof(count);
}

bool PhysicalSocketServer::Wait(int max_wait_ms, bool process_io) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(max_wait_ms, 0));
  while (true) {
    int timeout = -1;
    if (max_wait_ms != kForever) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      timeout = static_cast<int>(std::max<int64_t>(left.count(), 0));
    }
    bool woken = false;
    if (!PollOnce(timeout, process_io, &woken)) return false;
    if (woken) return true;
    if (max_wait_ms != kForever && Clock::now() >= deadline) return true;
  }
}

bool PhysicalSocketServer::PollOnce(int timeout_ms, bool process_io, bool* woken) {
  struct Polled {
    uint64_t key;
    uint64_t epoch;
  };
  std::vector<pollfd> fds;
  std::vector<Polled> polled;
  fds.push_back(pollfd{wakeup_fd_, POLLIN, 0});
  polled.push_back(Polled{0, 0});
  if (process_io) {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& entry : dispatchers_) {
      Dispatcher* d = entry.second;
      int fd = d->GetDescriptor();
      short events = d->GetRequestedEvents();
      if (fd < 0 || events == 0) continue;
      fds.push_back(pollfd{fd, events, 0});
      polled.push_back(Polled{entry.first, d->GetDescriptorEpoch()});
    }
  }

  int n = ::poll(fds.data(), fds.size(), timeout_ms);
  if (n < 0) {
    if (errno == EINTR) return true;
    RTC_LOG_ERRNO(LS_ERROR) << "poll failed";
    return false;
  }
  if (n == 0) return true;
  if (fds[0].revents) {
    DrainWakeUp();
    *woken = true;
  }
  for (size_t i = 1; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    Dispatcher* d = nullptr;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto it = dispatchers_.find(polled[i].key);
      if (it != dispatchers_.end()) d = it->second;
    }
    // Gone, or closed and reopened, during this round's earlier handlers.
    if (!d || d->GetDescriptorEpoch() != polled[i].epoch) continue;
    d->OnEvent(fds[i].revents);
  }
  return true;
}

}  // namespace rtc
