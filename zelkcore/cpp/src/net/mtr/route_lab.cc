#include "net/mtr/route_lab.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

namespace zelk {
namespace {

constexpr char kPrefix[] = "zmtr";
constexpr char kNetnsDir[] = "/run/netns";

std::string Link4(int link, int end) {
  return "10.77." + std::to_string(link) + "." + std::to_string(end);
}

// In the form inet_ntop gives, as answers name their hosts.
std::string Canonical6(const std::string& text) {
  in6_addr addr;
  char out[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET6, text.c_str(), &addr) != 1 ||
      !inet_ntop(AF_INET6, &addr, out, sizeof(out)))
    return text;
  return out;
}

std::string Link6(int link, int end) {
  return Canonical6("fd77:0:0:" + std::to_string(link) +
                    "::" + std::to_string(end));
}

std::string Subnet4(int link) {
  return "10.77." + std::to_string(link) + ".0/24";
}

std::string Subnet6(int link) {
  return "fd77:0:0:" + std::to_string(link) + "::/64";
}

std::atomic<int> lab_counter{0};

}  // namespace

RouteLab::~RouteLab() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it)
    Run("ip netns del " + *it);
}

bool RouteLab::Run(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return false;
  std::string text;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    text.append(buffer, n);
  int status = pclose(pipe);
  if (output)
    *output = text;
  return status == 0;
}

void RouteLab::RemoveStaleNamespaces() {
  // Labs of test processes that died before their clean-up.
  DIR* dir = opendir(kNetnsDir);
  if (!dir)
    return;
  std::vector<std::string> stale;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.rfind(kPrefix, 0) != 0)
      continue;
    long pid = strtol(name.c_str() + strlen(kPrefix), nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      stale.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : stale)
    Run("ip netns del " + name);
}

bool RouteLab::Exec(int node, const std::string& command,
                    std::string* output) const {
  return Run("ip netns exec " + names_[node] + " sh -c '" + command + "'",
             output);
}

bool RouteLab::LoadNftRules(int node, const std::string& rules) const {
  std::string path = "/tmp/" + names_[node] + "-" +
                     std::to_string(lab_counter.fetch_add(1)) + ".nft";
  {
    std::ofstream file(path);
    file << rules;
  }
  std::string output;
  bool ok = Run("ip netns exec " + names_[node] + " nft -f " + path, &output);
  unlink(path.c_str());
  if (!ok)
    fprintf(stderr, "nft failed in %s: %s\n", names_[node].c_str(),
            output.c_str());
  return ok;
}

RouteLab::BuildResult RouteLab::Build(int routers, std::string* error) {
  if (geteuid() != 0) {
    *error = "network namespaces need root";
    return BuildResult::kUnavailable;
  }
  std::string output;
  if (!Run("ip -V", &output)) {
    *error = "iproute2 (ip) is not installed";
    return BuildResult::kUnavailable;
  }
  RemoveStaleNamespaces();
  routers_ = routers;
  const int nodes = routers + 2;
  const std::string base = std::string(kPrefix) + std::to_string(getpid()) +
                           "-" + std::to_string(lab_counter.fetch_add(1)) + "-";
  for (int node = 0; node < nodes; ++node) {
    names_.push_back(base + std::to_string(node));
    if (!Run("ip netns add " + names_.back(), &output)) {
      *error = "cannot create a network namespace: " + output;
      return BuildResult::kUnavailable;
    }
    created_.push_back(names_.back());
    // Before any link exists, so no address (link-local ones included) goes
    // through duplicate address detection and sits tentative for a second.
    if (!Exec(node,
              "sysctl -q -w net.ipv6.conf.default.accept_dad=0"
              " net.ipv6.conf.all.accept_dad=0",
              &output)) {
      *error = "cannot configure " + names_.back() + ": " + output;
      return BuildResult::kBroken;
    }
  }
  for (int link = 0; link + 1 < nodes; ++link) {
    // Created straight inside their namespaces, so names never clash.
    if (!Run("ip link add name r netns " + names_[link] +
                 " type veth peer name l netns " + names_[link + 1],
             &output)) {
      *error = "cannot create a veth pair: " + output;
      return BuildResult::kUnavailable;
    }
  }
  // Addresses first and every link up, so that each gateway is on a link
  // with carrier when the routes go in (IPv6 refuses them otherwise).
  for (int node = 0; node < nodes; ++node) {
    std::string s =
        "sysctl -q -w net.ipv4.ping_group_range=\"0 2147483647\""
        " net.ipv4.icmp_ratelimit=0 net.ipv6.icmp.ratelimit=0"
        " net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1"
        " && ip link set dev lo up";
    if (node > 0) {  // left end, on link node-1
      int link = node - 1;
      s += " && ip addr add " + Link4(link, 2) + "/24 dev l" +
           " && ip -6 addr add " + Link6(link, 2) + "/64 dev l nodad" +
           " && ip link set dev l up";
    }
    if (node + 1 < nodes) {  // right end, on link node
      s += " && ip addr add " + Link4(node, 1) + "/24 dev r" +
           " && ip -6 addr add " + Link6(node, 1) + "/64 dev r nodad" +
           " && ip link set dev r up";
    }
    if (!Exec(node, s, &output)) {
      *error = "cannot configure " + names_[node] + ": " + output;
      return BuildResult::kBroken;
    }
  }
  // Static neighbours on every link: no first probe waits for address
  // resolution (a lost first solicitation costs a whole second).
  for (int link = 0; link + 1 < nodes; ++link) {
    std::string left_mac, right_mac;
    if (!Exec(link, "cat /sys/class/net/r/address", &left_mac) ||
        !Exec(link + 1, "cat /sys/class/net/l/address", &right_mac)) {
      *error = "cannot read link addresses: " + left_mac + right_mac;
      return BuildResult::kBroken;
    }
    left_mac = left_mac.substr(0, left_mac.find_first_of(" \n"));
    right_mac = right_mac.substr(0, right_mac.find_first_of(" \n"));
    if (!Exec(link,
              "ip neigh replace " + Link4(link, 2) + " lladdr " + right_mac +
                  " dev r nud permanent && ip -6 neigh replace " +
                  Link6(link, 2) + " lladdr " + right_mac +
                  " dev r nud permanent",
              &output) ||
        !Exec(link + 1,
              "ip neigh replace " + Link4(link, 1) + " lladdr " + left_mac +
                  " dev l nud permanent && ip -6 neigh replace " +
                  Link6(link, 1) + " lladdr " + left_mac +
                  " dev l nud permanent",
              &output)) {
      *error = "cannot set neighbours: " + output;
      return BuildResult::kBroken;
    }
  }
  for (int node = 0; node < nodes; ++node) {
    std::string s = "true";
    if (node == 0) {
      s += " && ip route add default via " + Link4(0, 2) + " dev r" +
           " && ip -6 route add default via " + Link6(0, 2) + " dev r";
    } else if (node == nodes - 1) {
      s += " && ip route add default via " + Link4(node - 1, 1) + " dev l" +
           " && ip -6 route add default via " + Link6(node - 1, 1) + " dev l";
    } else {
      for (int link = 0; link < node - 1; ++link) {
        s += " && ip route add " + Subnet4(link) + " via " +
             Link4(node - 1, 1) + " dev l && ip -6 route add " +
             Subnet6(link) + " via " + Link6(node - 1, 1) + " dev l";
      }
      if (node < routers) {
        s += " && ip route add default via " + Link4(node, 2) + " dev r" +
             " && ip -6 route add default via " + Link6(node, 2) + " dev r";
      }
    }
    if (!Exec(node, s, &output)) {
      *error = "cannot route " + names_[node] + ": " + output;
      return BuildResult::kBroken;
    }
  }
  return BuildResult::kReady;
}

std::string RouteLab::NodeAddress(int node, IpFamily family) const {
  int link = node == 0 ? 0 : node - 1;
  int end = node == 0 ? 1 : 2;
  return family == IpFamily::kV4 ? Link4(link, end) : Link6(link, end);
}

std::string RouteLab::UnroutedAddress(IpFamily family) {
  return family == IpFamily::kV4 ? "10.78.0.9" : "fd78::9";
}

bool RouteLab::RejectUnroutedAtLastRouter() {
  // A route on, and a reject in the forward hook: the reject's ICMP obeys
  // the namespace's (disabled) ICMP rate limit, a missing route's does not.
  int last = routers_;
  if (!Exec(last, "ip route add 10.78.0.0/16 via " + Link4(last, 2) +
                      " && ip -6 route add fd78::/16 via " + Link6(last, 2)))
    return false;
  return LoadNftRules(last,
                      "table inet zmtr_reject {\n"
                      "  chain through {\n"
                      "    type filter hook forward priority 0;\n"
                      "    ip daddr 10.78.0.0/16 reject with icmp type "
                      "host-unreachable\n"
                      "    ip6 daddr fd78::/16 reject with icmpv6 type "
                      "addr-unreachable\n"
                      "  }\n"
                      "}\n");
}

bool RouteLab::SilenceRouter(int router) {
  return LoadNftRules(router,
                      "table inet zmtr_silent {\n"
                      "  chain out {\n"
                      "    type filter hook output priority 0;\n"
                      "    icmp type time-exceeded drop\n"
                      "    icmpv6 type time-exceeded drop\n"
                      "  }\n"
                      "}\n");
}

bool RouteLab::DuplicateEchoReplies() {
  bool ok = LoadNftRules(
      1,
      "table ip zmtr_dup {\n"
      "  chain through {\n"
      "    type filter hook forward priority 0;\n"
      "    icmp type echo-reply dup to " + Link4(0, 1) + " device \"l\"\n"
      "  }\n"
      "}\n"
      "table ip6 zmtr_dup6 {\n"
      "  chain through {\n"
      "    type filter hook forward priority 0;\n"
      "    icmpv6 type echo-reply dup to " + Link6(0, 1) + " device \"l\"\n"
      "  }\n"
      "}\n");
  return ok && LoadNftRules(0,
                            "table inet zmtr_count {\n"
                            "  counter replies { }\n"
                            "  chain in {\n"
                            "    type filter hook input priority 0;\n"
                            "    icmp type echo-reply counter name replies\n"
                            "    icmpv6 type echo-reply counter name replies\n"
                            "  }\n"
                            "}\n");
}

int RouteLab::HostEchoRepliesReceived() const {
  std::string output;
  if (!Run("ip netns exec " + names_[0] +
               " nft list counter inet zmtr_count replies",
           &output))
    return -1;
  size_t at = output.find("packets ");
  if (at == std::string::npos)
    return -1;
  return atoi(output.c_str() + at + strlen("packets "));
}

bool RouteLab::RunInHost(const std::function<void()>& fn) const {
  std::string path = std::string(kNetnsDir) + "/" + names_[0];
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool entered = false;
  // The network namespace belongs to the thread, so only this thread and the
  // ones it starts move into it.
  std::thread thread([&] {
    entered = setns(fd, CLONE_NEWNET) == 0;
    if (entered)
      fn();
  });
  thread.join();
  close(fd);
  return entered;
}

bool RouteLab::RefusePingSockets() const {
  return Exec(0, "sysctl -q -w net.ipv4.ping_group_range=\"1 0\"");
}

bool RouteLab::DropRawSocketCapability() {
  // Capabilities belong to the thread; the raw system calls change only
  // this one (the C library's wrappers would not exist without libcap).
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0)
    return false;
  const uint32_t bit = 1u << (CAP_NET_RAW % 32);
  data[CAP_NET_RAW / 32].effective &= ~bit;
  data[CAP_NET_RAW / 32].permitted &= ~bit;
  data[CAP_NET_RAW / 32].inheritable &= ~bit;
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace zelk
