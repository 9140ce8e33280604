#include "support/link_loss.h"

#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>

namespace zelk {
namespace test {
namespace {

constexpr char kTable[] = "zelk_link_cut";

bool isolated = false;
std::string isolation_error = "EnterIsolatedNetwork was not called";  // NOLINT
std::atomic<int> rules_file_counter{0};

std::string ErrnoText(const char* what) { return std::string(what) + ": " + strerror(errno); }

bool WriteFile(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

bool LoopbackUp(std::string* error) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    *error = ErrnoText("socket");
    return false;
  }
  ifreq ifr = {};
  strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags |= IFF_UP;
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  if (!ok) *error = ErrnoText("bringing lo up");
  close(fd);
  return ok;
}

// Root enters a network namespace alone; anyone else first a user namespace
// in which it is root, when the machine allows unprivileged ones.
bool Unshare(std::string* error) {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNET) == 0) return true;
    *error = ErrnoText("unshare(CLONE_NEWNET)");
    return false;
  }
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    *error = ErrnoText("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
    return false;
  }
  if (!WriteFile("/proc/self/setgroups", "deny") ||
      !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    *error = ErrnoText("mapping the user into its namespace");
    return false;
  }
  return true;
}

bool Run(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    *output = ErrnoText("popen");
    return false;
  }
  output->clear();
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output->append(buffer, n);
  return pclose(pipe) == 0;
}

std::string NftPath() {
  for (const char* path : {"/usr/sbin/nft", "/sbin/nft", "/usr/bin/nft"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

}  // namespace

bool EnterIsolatedNetwork() {
  if (isolated) return true;
  std::string error;
  if (!Unshare(&error) || !LoopbackUp(&error)) {
    isolation_error = error;
    return false;
  }
  isolated = true;
  isolation_error.clear();
  return true;
}

bool InIsolatedNetwork() { return isolated; }

const std::string& IsolatedNetworkError() { return isolation_error; }

std::string LinkCutSkipMessage(const std::string& error) {
  return "link loss needs a network namespace of its own and nft (" + error + ")";
}

std::unique_ptr<LinkCut> LinkCut::Create(int exempt_port, std::string* error) {
  if (!isolated) {
    *error = "not in a network namespace of its own: " + isolation_error;
    return nullptr;
  }
  if (NftPath().empty()) {
    *error = "nft not found";
    return nullptr;
  }
  std::unique_ptr<LinkCut> cut(new LinkCut(exempt_port));
  // A first load shows that nft works here before a test relies on it.
  if (!cut->Restore()) {
    *error = "nft refused: " + cut->error();
    return nullptr;
  }
  return cut;
}

LinkCut::~LinkCut() { Restore(); }

bool LinkCut::Drop() {
  const std::string port = std::to_string(exempt_port_);
  // Loopback traffic leaves through the output hook, both ends' packets.
  // Only TCP is spared: a UDP socket of the media may get the same number.
  const std::string rules = std::string("add table inet ") + kTable + "\n" +
                            "delete table inet " + kTable + "\n" +
                            "table inet " + kTable + " {\n" +
                            "  chain output {\n" +
                            "    type filter hook output priority 0; policy accept;\n" +
                            "    oifname != \"lo\" accept\n" +
                            "    tcp dport " + port + " accept\n" +
                            "    tcp sport " + port + " accept\n" +
                            "    drop\n" +
                            "  }\n" +
                            "}\n";
  if (!Load(rules)) return false;
  dropping_ = true;
  return true;
}

bool LinkCut::Restore() {
  if (!Load(std::string("add table inet ") + kTable + "\n" + "delete table inet " + kTable +
            "\n"))
    return false;
  dropping_ = false;
  return true;
}

bool LinkCut::Load(const std::string& rules) {
  const std::string path = "/tmp/zelk-link-cut-" + std::to_string(getpid()) + "-" +
                           std::to_string(rules_file_counter.fetch_add(1)) + ".nft";
  {
    std::ofstream file(path);
    file << rules;
    if (!file) {
      error_ = "cannot write " + path;
      return false;
    }
  }
  std::string output;
  const bool ok = Run(NftPath() + " -f " + path, &output);
  unlink(path.c_str());
  if (!ok) error_ = output.empty() ? "nft failed" : output;
  return ok;
}

}  // namespace test
}  // namespace zelk
