#ifndef RTC_BASE_ASYNC_RESOLVER_H_
#define RTC_BASE_ASYNC_RESOLVER_H_

#include <memory>
#include <vector>

#include "rtc_base/async_resolver_interface.h"
#include "rtc_base/ip_address.h"
#include "rtc_base/socket_address.h"

namespace rtc {

class Thread;

// Runs ResolveHostname on a worker thread of its own and raises SignalDone
// on the rtc::Thread that called Start (which must be running its message
// loop). Create with new; end with Destroy, never delete. Call Destroy
// before the starting thread goes away.
class AsyncResolver : public AsyncResolverInterface {
 public:
  AsyncResolver();

  void Start(const SocketAddress& addr) override;
  void Start(const SocketAddress& addr, int family) override;
  bool GetResolvedAddress(int family, SocketAddress* addr) const override;
  int GetError() const override { return error_; }
  void Destroy(bool wait) override;

  const std::vector<IPAddress>& addresses() const { return addresses_; }

 private:
  struct State;

  ~AsyncResolver() override;
  void OnResolved(int error, std::vector<IPAddress> addresses);

  SocketAddress addr_;
  std::vector<IPAddress> addresses_;
  int error_ = -1;
  bool in_signal_ = false;
  bool destroy_pending_ = false;
  std::shared_ptr<State> state_;
};

}  // namespace rtc

#endif  // RTC_BASE_ASYNC_RESOLVER_H_
