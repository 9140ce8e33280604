#include "base/dns_resolver.h"

#include <sys/socket.h>

#include "rtc_base/net_helpers.h"

namespace zelk {

DnsResolver::DnsResolver() = default;
DnsResolver::~DnsResolver() = default;

void DnsResolver::Start(const std::vector<rtc::SocketAddress>& addresses) {
  addresses_ = addresses;
  SignalThread::Start();
}

void DnsResolver::DoWork() {
  results_.assign(addresses_.size(), std::vector<rtc::IPAddress>());
  for (size_t i = 0; i < addresses_.size(); ++i) {
    error_ = rtc::ResolveHostname(addresses_[i].hostname(), AF_INET, &results_[i]);
  }
}

void DnsResolver::OnWorkDone() { SignalDone(this); }

}  // namespace zelk
