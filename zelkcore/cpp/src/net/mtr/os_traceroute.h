#ifndef NET_MTR_OS_TRACEROUTE_H_
#define NET_MTR_OS_TRACEROUTE_H_

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/mtr/icmp_packet.h"

namespace zelk {

// One answer to one of our probes.
struct TracerouteAnswer {
  uint16_t sequence = 0;
  std::string host;               // numeric address of whoever answered
  bool from_destination = false;  // an echo reply, not a router's error
  int64_t age_ms = 0;             // how long ago the kernel received it
};

// The socket side of a trace towards one target, IPv4 or IPv6: an
// unprivileged ICMP datagram ("ping") socket, with the error queue on so that
// routers' Time Exceeded and Unreachable messages come back to us; where the
// host refuses ping sockets to this process (net.ipv4.ping_group_range), a
// raw ICMP socket, which needs CAP_NET_RAW and sees every ICMP message.
//
// Used from the trace's thread; only Shutdown may be called from another
// thread (it wakes a waiting Wait).
class OsTraceroute {
 public:
  enum class ReceiveResult { kAnswer, kIgnored, kNothing };
  enum class Kind { kPing, kRaw };

  // Resolves `target` and opens the socket; nullptr (logged) on failure.
  // When no ICMP socket may be opened at all, `unavailable` (if given) says
  // why, for the one report of it.
  static std::shared_ptr<OsTraceroute> Create(const std::string& target,
                                              size_t probe_size,
                                              std::string* unavailable = nullptr);
  ~OsTraceroute();
  OsTraceroute(const OsTraceroute&) = delete;
  OsTraceroute& operator=(const OsTraceroute&) = delete;

  // Sends one echo request with this hop limit and sequence number.
  bool SendProbe(int hop_limit, uint16_t sequence);
  // Waits at most `timeout_ms` for input or errors; false when nothing came
  // (time-out, interruption or shutdown).
  bool Wait(int timeout_ms);
  // Reads one message without blocking: the error queue first.
  ReceiveResult Receive(TracerouteAnswer* answer);
  // Ends the socket's use; a waiting Wait returns.
  void Shutdown();

  IpFamily family() const { return family_; }
  Kind kind() const { return kind_; }
  uint16_t identifier() const { return identifier_; }
  // The target in numeric form, as answers name their hosts.
  const std::string& target_address() const { return target_address_; }

 private:
  OsTraceroute(IpFamily family, size_t probe_size);
  bool Open(const sockaddr_storage& target, socklen_t target_len,
            std::string* unavailable);
  // The ping socket, else the raw one; the refusals go to `unavailable`.
  bool OpenSocket(std::string* unavailable);
  ReceiveResult ReceiveError(TracerouteAnswer* answer);
  ReceiveResult ReceiveReply(TracerouteAnswer* answer);

  const IpFamily family_;
  const size_t probe_size_;
  Kind kind_ = Kind::kPing;
  int fd_ = -1;
  uint16_t identifier_ = 0;
  int current_hop_limit_ = -1;
  sockaddr_storage target_{};
  socklen_t target_len_ = 0;
  std::string target_address_;
  std::vector<uint8_t> receive_buffer_;
};

}  // namespace zelk

#endif  // NET_MTR_OS_TRACEROUTE_H_
