#ifndef RTC_BASE_ASYNC_RESOLVER_INTERFACE_H_
#define RTC_BASE_ASYNC_RESOLVER_INTERFACE_H_

#include "rtc_base/socket_address.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace rtc {

// Looks up a host name without blocking the caller; SignalDone follows on
// the thread that called Start.
class AsyncResolverInterface {
 public:
  AsyncResolverInterface() = default;
  AsyncResolverInterface(const AsyncResolverInterface&) = delete;
  AsyncResolverInterface& operator=(const AsyncResolverInterface&) = delete;

  // Looks up addr.hostname() (or takes its IP as it is). AF_UNSPEC asks
  // for every family.
  virtual void Start(const SocketAddress& addr) = 0;
  virtual void Start(const SocketAddress& addr, int family) = 0;
  // The started address with its first address of `family` filled in;
  // false when there is none.
  virtual bool GetResolvedAddress(int family, SocketAddress* addr) const = 0;
  // 0, or the lookup's error (see ResolveHostname).
  virtual int GetError() const = 0;
  // Ends the resolver: no SignalDone comes after this. `wait` blocks until
  // a lookup in progress has returned. Deletes the object, also when called
  // from inside SignalDone (then after the signal returns).
  virtual void Destroy(bool wait) = 0;

  SocketAddress address() const {
    SocketAddress addr;
    GetResolvedAddress(AF_INET, &addr);
    return addr;
  }

  sigslot::signal1<AsyncResolverInterface*> SignalDone;

 protected:
  virtual ~AsyncResolverInterface() = default;
};

}  // namespace rtc

#endif  // RTC_BASE_ASYNC_RESOLVER_INTERFACE_H_
