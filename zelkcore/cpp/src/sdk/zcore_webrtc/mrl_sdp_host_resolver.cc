#include "sdk/zcore_webrtc/mrl_sdp_host_resolver.h"

#include <regex>
#include <utility>

#include "base/dns_resolver.h"
#include "rtc_base/logging.h"
#include "rtc_base/socket_address.h"
#include "sdk/zcore_webrtc/mrl_sdp_utils.h"

#define HR_LOG(sev)                       \
  if (!rtc::IsLogEnabled(log_enabled_)) { \
  } else                                  \
    ZLOG(sev)

namespace zelk {

namespace {

// The port is not used; the lookup wants a socket address.
constexpr int kLookupPort = 123;

// Characters that continue a host name; ':' only for names that have one
// (IPv6 literals), so that "x:name" still ends the attribute name.
bool IsNameChar(char c, bool colon) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_' || (colon && c == ':');
}

}  // namespace

MrlSdpHostResolver::MrlSdpHostResolver(bool log_enabled, ApplyCallback apply,
                                       FailureCallback failure)
    : log_enabled_(log_enabled),
      apply_(std::move(apply)),
      failure_(std::move(failure)),
      alive_(std::make_shared<bool>(true)) {}

MrlSdpHostResolver::~MrlSdpHostResolver() {
  *alive_ = false;
  Stop();
}

std::set<std::string> MrlSdpHostResolver::HostNames(const std::string& sdp, bool log_enabled) {
  static const std::regex kIpv4Literal("^[0-9\\.\\s]+$");
  std::set<std::string> names;
  for (const CandidateLine& c : ParseCandidates(sdp)) {
    if (std::regex_match(c.address, kIpv4Literal)) continue;
    if (rtc::IsLogEnabled(log_enabled)) {
      ZLOG(LS_INFO) << "ice candidate" << c.line << " url:" << c.address;
    }
    names.insert(c.address);
  }
  return names;
}

std::string MrlSdpHostResolver::ReplaceHost(const std::string& sdp, const std::string& name,
                                            const std::string& address) {
  if (name.empty()) return sdp;
  const bool colon = name.find(':') != std::string::npos;
  std::string out = sdp;
  size_t pos = out.find(name);
  while (pos != std::string::npos) {
    size_t end = pos + name.size();
    bool whole = (pos == 0 || !IsNameChar(out[pos - 1], colon)) &&
                 (end == out.size() || !IsNameChar(out[end], colon));
    if (whole) {
      out.replace(pos, name.size(), address);
      pos = out.find(name, pos + address.size());
    } else {
      pos = out.find(name, pos + 1);
    }
  }
  return out;
}

void MrlSdpHostResolver::Process(const std::string& sdp) {
  std::set<std::string> names = HostNames(sdp, log_enabled_);
  if (names.empty() && queue_.empty()) {
    apply_(sdp);
    return;
  }
  Pending p;
  p.sdp = sdp;
  p.names.assign(names.begin(), names.end());
  if (names.empty()) {
    // Nothing to look up, but an earlier text still waits: keep the order.
    p.done = true;
    queue_.push_back(std::move(p));
    return;
  }
  std::vector<rtc::SocketAddress> addresses;
  for (const std::string& name : p.names) addresses.emplace_back(name, kLookupPort);
  p.resolver = new DnsResolver();
  p.resolver->SignalDone.connect(this, &MrlSdpHostResolver::OnResolveResult);
  DnsResolver* resolver = p.resolver;
  queue_.push_back(std::move(p));
  resolver->Start(addresses);
}

void MrlSdpHostResolver::Stop() {
  for (Pending& p : queue_) {
    if (p.resolver) {
      p.resolver->SignalDone.disconnect(this);
      p.resolver->Destroy(false);
      p.resolver = nullptr;
    }
  }
  queue_.clear();
}

void MrlSdpHostResolver::OnResolveResult(DnsResolver* resolver) {
  Pending* entry = nullptr;
  for (Pending& p : queue_) {
    if (p.resolver == resolver) entry = &p;
  }
  resolver->SignalDone.disconnect(this);
  if (!entry) {
    HR_LOG(LS_WARNING) << "DnsResolver failed! sdps_need_resolve_ is empty!";
    resolver->Destroy(false);
    return;
  }
  entry->done = true;
  entry->resolver = nullptr;
  const std::vector<std::vector<rtc::IPAddress>>& results = resolver->results();
  // Only the last lookup's code is kept: a name without an address is a
  // failure too, whatever the code says.
  std::string missing;
  for (size_t i = 0; i < entry->names.size(); ++i) {
    if (i >= results.size() || results[i].empty()) {
      missing += (missing.empty() ? "" : ", ") + entry->names[i];
    }
  }
  if (!missing.empty()) {
    entry->error = "DnsResolver failed! no address for " + missing;
  } else if (resolver->GetError() != 0) {
    entry->error = "DnsResolver failed!";
  }
  std::string sdp = entry->sdp;
  for (size_t i = 0; entry->error.empty() && i < entry->names.size(); ++i) {
    std::string address = results[i].front().ToString();
    HR_LOG(LS_INFO) << "DnsResolver ip:" << address;
    sdp = ReplaceHost(sdp, entry->names[i], address);
  }
  if (entry->error.empty()) {
    entry->sdp = std::move(sdp);
  } else {
    HR_LOG(LS_ERROR) << entry->error;
  }
  resolver->Destroy(false);
  Drain();
}

void MrlSdpHostResolver::Drain() {
  std::shared_ptr<bool> alive = alive_;
  while (*alive && !queue_.empty() && queue_.front().done) {
    Pending p = std::move(queue_.front());
    queue_.pop_front();
    if (p.error.empty()) {
      HR_LOG(LS_INFO) << "sdp resolved:" << SdpForLog(p.sdp);
      apply_(p.sdp);
    } else {
      failure_(p.error);
    }
  }
}

}  // namespace zelk
