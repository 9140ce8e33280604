#include "rtc_base/async_resolver.h"

#include <netdb.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "rtc_base/logging.h"
#include "rtc_base/net_helpers.h"
#include "rtc_base/thread.h"

namespace rtc {

// Shared by the resolver and its worker, which may outlive it: Destroy
// clears `owner`, and a result finding no owner is dropped.
struct AsyncResolver::State {
  std::mutex mu;
  std::condition_variable cv;
  AsyncResolver* owner = nullptr;
  Thread* thread = nullptr;
  bool running = false;
};

AsyncResolver::AsyncResolver() : state_(std::make_shared<State>()) { state_->owner = this; }

AsyncResolver::~AsyncResolver() = default;

void AsyncResolver::Start(const SocketAddress& addr) { Start(addr, AF_UNSPEC); }

void AsyncResolver::Start(const SocketAddress& addr, int family) {
  Thread* thread = Thread::Current();
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->thread || state_->running) {
      RTC_LOG(LS_WARNING) << "AsyncResolver started twice; ignoring " << addr.HostAsURIString();
      return;
    }
    state_->thread = thread;
  }
  addr_ = addr;

  if (!thread) {
    // Nowhere to post the answer to: resolve here and answer at once.
    RTC_LOG(LS_WARNING) << "AsyncResolver started off an rtc::Thread; resolving in place";
    std::vector<IPAddress> found;
    int error = 0;
    if (addr.IsUnresolvedIP()) {
      error = ResolveHostname(addr.hostname(), family, &found);
    } else {
      found.push_back(addr.ipaddr());
    }
    OnResolved(error, std::move(found));
    return;
  }

  std::shared_ptr<State> state = state_;
  auto post_result = [state](int error, std::vector<IPAddress> found) {
    // Called with state->mu held and an owner present.
    state->thread->PostTask(RTC_FROM_HERE, [state, error, found]() {
      AsyncResolver* owner;
      {
        std::lock_guard<std::mutex> lock(state->mu);
        owner = state->owner;
      }
      if (owner) owner->OnResolved(error, found);
    });
  };

  if (!addr.IsUnresolvedIP()) {
    // Nothing to look up, but the answer still comes later, as for a name.
    std::vector<IPAddress> found;
    if (!addr.ipaddr().IsNil()) found.push_back(addr.ipaddr());
    std::lock_guard<std::mutex> lock(state->mu);
    post_result(found.empty() ? EAI_NONAME : 0, std::move(found));
    return;
  }

  state->running = true;
  std::string host = addr.hostname();
  std::thread([state, host, family, post_result]() {
    std::vector<IPAddress> found;
    int error = ResolveHostname(host, family, &found);
    std::lock_guard<std::mutex> lock(state->mu);
    state->running = false;
    state->cv.notify_all();
    if (state->owner) post_result(error, std::move(found));
  }).detach();
}

bool AsyncResolver::GetResolvedAddress(int family, SocketAddress* addr) const {
  for (const IPAddress& ip : addresses_) {
    if (family == AF_UNSPEC || ip.family() == family) {
      *addr = addr_;
      addr->SetResolvedIP(ip);
      return true;
    }
  }
  return false;
}

void AsyncResolver::Destroy(bool wait) {
  {
    std::unique_lock<std::mutex> lock(state_->mu);
    state_->owner = nullptr;
    if (wait) state_->cv.wait(lock, [this] { return !state_->running; });
  }
  if (in_signal_) {
    destroy_pending_ = true;
    return;
  }
  delete this;
}

void AsyncResolver::OnResolved(int error, std::vector<IPAddress> addresses) {
  error_ = error;
  addresses_ = std::move(addresses);
  if (error != 0) {
    RTC_LOG(LS_INFO) << "Resolving " << addr_.hostname()
                     << " failed: " << ResolveErrorString(error);
  }
  in_signal_ = true;
  SignalDone(this);
  in_signal_ = false;
  if (destroy_pending_) delete this;
}

}  // namespace rtc
