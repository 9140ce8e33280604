#ifndef SDK_ZCORE_WEBRTC_MRL_SDP_HOST_RESOLVER_H_
#define SDK_ZCORE_WEBRTC_MRL_SDP_HOST_RESOLVER_H_

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rtc_base/third_party/sigslot/sigslot.h"

namespace zelk {

class DnsResolver;

// Puts addresses in place of the host names that a remote SDP's candidates
// carry, before the SDP is applied. Texts are handed on in arrival order,
// also when a later lookup finishes first. A lookup that fails, or leaves a
// name without an address, drops its text and reports the failure: a name
// is never replaced by an empty address. Owner thread only; the lookups
// run on workers of their own and report back on the owner thread.
class MrlSdpHostResolver : public sigslot::has_slots<> {
 public:
  using ApplyCallback = std::function<void(const std::string& sdp)>;
  using FailureCallback = std::function<void(const std::string& message)>;

  MrlSdpHostResolver(bool log_enabled, ApplyCallback apply, FailureCallback failure);
  ~MrlSdpHostResolver() override;
  MrlSdpHostResolver(const MrlSdpHostResolver&) = delete;
  MrlSdpHostResolver& operator=(const MrlSdpHostResolver&) = delete;

  // Applies a text without host names at once (when nothing waits before
  // it); otherwise starts a lookup and queues the text.
  void Process(const std::string& sdp);
  // Drops every queued text and stops the lookups without waiting.
  void Stop();
  size_t pending() const { return queue_.size(); }

  // The candidate addresses that are not dotted IPv4 literals, each once,
  // sorted. Candidate lines too short to have an address are skipped.
  static std::set<std::string> HostNames(const std::string& sdp, bool log_enabled = false);
  // Every whole-token occurrence of `name` replaced by `address`.
  static std::string ReplaceHost(const std::string& sdp, const std::string& name,
                                 const std::string& address);

 private:
  struct Pending {
    DnsResolver* resolver = nullptr;  // null once finished
    std::string sdp;
    std::vector<std::string> names;
    bool done = false;
    std::string error;  // empty: resolved
  };

  void OnResolveResult(DnsResolver* resolver);
  void Drain();

  const bool log_enabled_;
  ApplyCallback apply_;
  FailureCallback failure_;
  std::deque<Pending> queue_;
  // Cleared when the object goes, so that a callback that destroyed it is
  // noticed by the loop that called it.
  std::shared_ptr<bool> alive_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_SDP_HOST_RESOLVER_H_
