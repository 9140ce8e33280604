#ifndef BASE_DNS_RESOLVER_H_
#define BASE_DNS_RESOLVER_H_

// Resolves a list of host names to IPv4 addresses on a worker thread and
// reports back, by SignalDone, on the thread that started it. Users call
// Destroy instead of deleting it.

#include <vector>

#include "base/signal_thread.h"
#include "rtc_base/ip_address.h"
#include "rtc_base/socket_address.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace zelk {

class DnsResolver : public SignalThread {
 public:
  DnsResolver();

  // Copies the list (only the host names are used) and starts the work.
  void Start(const std::vector<rtc::SocketAddress>& addresses);
  // 0 when the last lookup succeeded, else the resolver's error code; -1
  // before any lookup ran. Only the last lookup's code is kept: check each
  // result list for emptiness too.
  int GetError() const { return error_; }

  // One list per input address, in input order; read after SignalDone.
  const std::vector<rtc::SocketAddress>& addresses() const { return addresses_; }
  const std::vector<std::vector<rtc::IPAddress>>& results() const { return results_; }

  sigslot::signal1<DnsResolver*> SignalDone;

 protected:
  ~DnsResolver() override;
  void DoWork() override;
  void OnWorkDone() override;

 private:
  std::vector<rtc::SocketAddress> addresses_;
  std::vector<std::vector<rtc::IPAddress>> results_;
  int error_ = -1;
};

}  // namespace zelk

#endif  // BASE_DNS_RESOLVER_H_
