#ifndef NET_MTR_ROUTE_LAB_H_
#define NET_MTR_ROUTE_LAB_H_

#include <functional>
#include <string>
#include <vector>

#include "net/mtr/icmp_packet.h"

namespace zelk {

// A routed path built from network namespaces for tests, dual-stack:
//
//   host --link 0-- router 1 --link 1-- ... router N --link N-- destination
//
// Link i is 10.77.i.0/24 and fd77:0:0:i::/64, the left end .1 / ::1 and the
// right end .2 / ::2. Nothing leaves the namespaces. Every namespace allows
// ping sockets (the range is the namespace's own) and sends ICMP errors
// without rate limits. The namespaces are
// deleted with the lab, also when a test fails.
class RouteLab {
 public:
  RouteLab() = default;
  ~RouteLab();
  RouteLab(const RouteLab&) = delete;
  RouteLab& operator=(const RouteLab&) = delete;

  enum class BuildResult {
    kReady,
    kUnavailable,  // this machine cannot make namespaces or veth pairs
    kBroken,       // they were made, but configuring them failed
  };
  // Builds the path with `routers` routers; the reason for a failure goes
  // to `error`.
  BuildResult Build(int routers, std::string* error);

  int routers() const { return routers_; }
  // Node 0 is the host, 1..N the routers, N+1 the destination.
  const std::string& ns(int node) const { return names_[node]; }
  const std::string& host_ns() const { return names_.front(); }
  const std::string& destination_ns() const { return names_.back(); }

  // The address a node answers from towards the host (its left end).
  std::string NodeAddress(int node, IpFamily family) const;
  std::string DestinationAddress(IpFamily family) const {
    return NodeAddress(routers_ + 1, family);
  }
  // An address routed past the last router to nowhere.
  static std::string UnroutedAddress(IpFamily family);
  // Makes the last router answer Unreachable for UnroutedAddress.
  bool RejectUnroutedAtLastRouter();
  // Makes `router` drop its own Time Exceeded messages.
  bool SilenceRouter(int router);
  // Makes router 1 send each echo reply it forwards twice, and counts the
  // echo replies the host takes in.
  bool DuplicateEchoReplies();
  // Echo replies the host took in since DuplicateEchoReplies; -1 on error.
  int HostEchoRepliesReceived() const;

  // Runs `fn` on a thread that lives in the host namespace; threads it
  // starts are there too. False when the namespace cannot be entered.
  bool RunInHost(const std::function<void()>& fn) const;
  // Makes the host namespace refuse ping sockets to every group (the
  // kernel's default range "1 0").
  bool RefusePingSockets() const;
  // Drops CAP_NET_RAW from the calling thread, so that neither it nor the
  // threads it starts may open raw sockets; false when that failed.
  static bool DropRawSocketCapability();

  // Runs a shell command in a node's namespace; false on a non-zero exit.
  bool Exec(int node, const std::string& command,
            std::string* output = nullptr) const;
  bool LoadNftRules(int node, const std::string& rules) const;

 private:
  static bool Run(const std::string& command, std::string* output = nullptr);
  static void RemoveStaleNamespaces();

  int routers_ = 0;
  std::vector<std::string> names_;
  std::vector<std::string> created_;
};

}  // namespace zelk

#endif  // NET_MTR_ROUTE_LAB_H_
