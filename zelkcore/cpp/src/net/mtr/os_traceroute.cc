#include "net/mtr/os_traceroute.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <netdb.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "rtc_base/logging.h"

namespace zelk {
namespace {

constexpr size_t kReceiveBufferSize = 2048;
constexpr size_t kControlBufferSize = 512;
// A kernel timestamp further off than this means the wall clock stepped.
constexpr int64_t kMaxTrustedAgeMs = 10000;

std::string AddressText(const sockaddr* addr) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (addr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)))
      return text;
  } else if (addr->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    if (inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text)))
      return text;
  }
  return std::string();
}

// A closed standard descriptor would be handed out as our socket, and a stray
// write to stdout would then go to the network.
void EnsureStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0)
      return;
    if (null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

// Connecting an ICMPv6 ping socket is broken on kernels up to 2.6.24.
bool KernelConnectsIcmpv6() {
  utsname name;
  if (uname(&name) != 0)
    return false;
  int major = 0, minor = 0, patch = 0;
  if (sscanf(name.release, "%d.%d.%d", &major, &minor, &patch) < 2)
    return false;
  if (major != 2)
    return major > 2;
  if (minor != 6)
    return minor > 6;
  return patch > 24;
}

// The errors an ICMP message from the network leaves on the socket.
bool IsPendingIcmpError(int error) {
  switch (error) {
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ECONNREFUSED:
    case EPROTO:
    case EMSGSIZE:
    case EACCES:
    case ENOPROTOOPT:
      return true;
    default:
      return false;
  }
}

// Who the host admits to ping sockets, for the report of a refusal.
std::string PingGroupRange() {
  std::ifstream file("/proc/sys/net/ipv4/ping_group_range");
  std::string low, high;
  if (!(file >> low >> high))
    return "unreadable";
  return low + " " + high;
}

// A raw socket's echo identifier is ours to choose (a ping socket's is its
// port); traces of one process must not take each other's answers.
uint16_t NextRawIdentifier() {
  static std::atomic<uint32_t> traces{0};
  uint16_t id = static_cast<uint16_t>(static_cast<uint32_t>(getpid()) * 40503u +
                                      traces.fetch_add(1) * 7919u);
  return id == 0 ? 1 : id;
}

int64_t WallClockMillis() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// How long ago the kernel stamped the message. Its stamp is wall-clock time,
// so it is compared with the wall clock here; callers subtract the age from
// their own clock, which keeps send and receive times on one base.
int64_t AgeFromControl(msghdr* msg) {
  for (cmsghdr* cmsg = CMSG_FIRSTHDR(msg); cmsg; cmsg = CMSG_NXTHDR(msg, cmsg)) {
    if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_TIMESTAMP ||
        cmsg->cmsg_len < CMSG_LEN(sizeof(timeval))) {
      continue;
    }
    timeval tv;
    memcpy(&tv, CMSG_DATA(cmsg), sizeof(tv));
    int64_t stamp_ms = static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
    int64_t age = WallClockMillis() - stamp_ms;
    if (age < 0 || age > kMaxTrustedAgeMs)
      return 0;
    return age;
  }
  return 0;
}

}  // namespace

std::shared_ptr<OsTraceroute> OsTraceroute::Create(const std::string& target,
                                                   size_t probe_size,
                                                   std::string* unavailable) {
  if (target.empty()) {
    ZLOG(LS_ERROR) << "mtr socket init error destIp is null:" << target;
    return nullptr;
  }
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  int rc = getaddrinfo(target.c_str(), nullptr, &hints, &result);
  if (rc != 0 || !result) {
    ZLOG(LS_ERROR) << "mtr getaddrinfo error name:" << target << " "
                   << gai_strerror(rc);
    ZLOG(LS_ERROR) << "mtr socket GetAddr error:" << target;
    if (result)
      freeaddrinfo(result);
    return nullptr;
  }
  sockaddr_storage addr;
  memset(&addr, 0, sizeof(addr));
  socklen_t addr_len = static_cast<socklen_t>(
      std::min<size_t>(result->ai_addrlen, sizeof(addr)));
  memcpy(&addr, result->ai_addr, addr_len);
  int ai_family = result->ai_family;
  freeaddrinfo(result);
  if (ai_family != AF_INET && ai_family != AF_INET6) {
    ZLOG(LS_ERROR) << "mtr socket GetAddr error:" << target;
    return nullptr;
  }
  IpFamily family = ai_family == AF_INET ? IpFamily::kV4 : IpFamily::kV6;
  ZLOG(LS_INFO) << "mtr header_len:" << (family == IpFamily::kV4 ? 20 : 40);

  std::shared_ptr<OsTraceroute> socket(new OsTraceroute(family, probe_size));
  if (!socket->Open(addr, addr_len, unavailable))
    return nullptr;
  return socket;
}

OsTraceroute::OsTraceroute(IpFamily family, size_t probe_size)
    : family_(family),
      probe_size_(probe_size < kIcmpHeaderSize ? kIcmpHeaderSize : probe_size),
      receive_buffer_(kReceiveBufferSize) {}

OsTraceroute::~OsTraceroute() {
  if (fd_ >= 0)
    close(fd_);
}

bool OsTraceroute::OpenSocket(std::string* unavailable) {
  const bool v4 = family_ == IpFamily::kV4;
  const int domain = v4 ? AF_INET : AF_INET6;
  const int protocol = v4 ? static_cast<int>(IPPROTO_ICMP)
                          : static_cast<int>(IPPROTO_ICMPV6);
  fd_ = socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
  if (fd_ >= 0) {
    kind_ = Kind::kPing;
    return true;
  }
  const int ping_error = errno;
  ZLOG(LS_WARNING) << "mtr socket error:" << ping_error << " "
                   << strerror(ping_error);
  fd_ = socket(domain, SOCK_RAW | SOCK_CLOEXEC, protocol);
  if (fd_ >= 0) {
    kind_ = Kind::kRaw;
    ZLOG(LS_INFO) << "mtr ping socket refused, raw icmp socket instead";
    return true;
  }
  const int raw_error = errno;
  ZLOG(LS_ERROR) << "mtr raw socket error:" << raw_error << " "
                 << strerror(raw_error);
  if (unavailable) {
    *unavailable = std::string("ICMP ping socket refused (") +
                   strerror(ping_error) + ", net.ipv4.ping_group_range \"" +
                   PingGroupRange() + "\", process group " +
                   std::to_string(getegid()) +
                   ") and raw ICMP socket refused (" + strerror(raw_error) +
                   ", needs CAP_NET_RAW)";
  }
  return false;
}

bool OsTraceroute::Open(const sockaddr_storage& target, socklen_t target_len,
                        std::string* unavailable) {
  target_ = target;
  target_len_ = target_len;
  target_address_ = AddressText(reinterpret_cast<const sockaddr*>(&target_));

  EnsureStandardDescriptorsOpen();
  const bool v4 = family_ == IpFamily::kV4;
  if (!OpenSocket(unavailable))
    return false;
  const bool raw = kind_ == Kind::kRaw;

  sockaddr_storage local;
  memset(&local, 0, sizeof(local));
  socklen_t local_len;
  if (v4) {
    auto* in = reinterpret_cast<sockaddr_in*>(&local);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(INADDR_ANY);
    local_len = sizeof(sockaddr_in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&local);
    in6->sin6_family = AF_INET6;
    in6->sin6_addr = in6addr_any;
    local_len = sizeof(sockaddr_in6);
  }
  int rc = bind(fd_, reinterpret_cast<sockaddr*>(&local), local_len);
  if (rc != 0) {
    ZLOG(LS_ERROR) << "mtr socket bind error ret:" << rc << " errno:" << errno;
    return false;
  }

  // Probes must not be fragmented or refused for size by a cached path MTU.
  int level = v4 ? static_cast<int>(IPPROTO_IP)
                 : static_cast<int>(IPPROTO_IPV6);
  int mtu_option = v4 ? IP_MTU_DISCOVER : IPV6_MTU_DISCOVER;
  int value = 0;
  if (setsockopt(fd_, level, mtu_option, &value, sizeof(value)) != 0) {
    value = 2;
    if (setsockopt(fd_, level, mtu_option, &value, sizeof(value)) != 0) {
      ZLOG(LS_WARNING) << (v4 ? "mtr setsockopt IP_MTU_DISCOVER error"
                              : "mtr setsockopt IPV6_MTU_DISCOVER error");
    }
  }
  int on = 1;
  if (setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof(on)) != 0)
    ZLOG(LS_WARNING) << "mtr socket SO_TIMESTAMP error:" << errno;
  if (setsockopt(fd_, level, v4 ? IP_RECVTTL : IPV6_RECVHOPLIMIT, &on,
                 sizeof(on)) != 0) {
    ZLOG(LS_WARNING) << (v4 ? "mtr socket IP_RECVTTL error:"
                            : "mtr socket IPV6_RECVHOPLIMIT error:")
                     << errno;
  }
  // A raw socket reads the routers' errors as ordinary messages; its error
  // queue would hand each one over a second time.
  if (!raw && setsockopt(fd_, level, v4 ? IP_RECVERR : IPV6_RECVERR, &on,
                         sizeof(on)) != 0) {
    ZLOG(LS_WARNING) << (v4 ? "mtr socket IP_RECVERR error:"
                            : "mtr socket IPV6_RECVERR error:")
                     << errno;
  }

  if (raw) {
    // Not connected: that would keep out the routers' messages.
    identifier_ = NextRawIdentifier();
    ZLOG(LS_INFO) << "mtr icmp_init raw icmp_sk_:" << fd_
                  << " identifier:" << identifier_;
    return true;
  }
  if (v4 || KernelConnectsIcmpv6()) {
    // Probes go out with sendto either way; connecting only narrows what the
    // socket accepts.
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&target_),
                target_len_) != 0) {
      ZLOG(LS_WARNING) << "mtr socket connect error:" << errno << " "
                       << strerror(errno);
    }
  }

  sockaddr_storage bound;
  socklen_t bound_len = sizeof(bound);
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &bound_len) != 0) {
    ZLOG(LS_ERROR) << "mtr socket getsockname error:" << errno;
    return false;
  }
  // A ping socket's port is the echo identifier the kernel puts on the wire.
  identifier_ = ntohs(v4 ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                         : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
  ZLOG(LS_INFO) << "mtr icmp_init icmp_sk_:" << fd_
                << " identifier:" << identifier_;
  return true;
}

bool OsTraceroute::SendProbe(int hop_limit, uint16_t sequence) {
  if (fd_ < 0)
    return false;
  if (hop_limit != current_hop_limit_) {
    const bool v4 = family_ == IpFamily::kV4;
    int rc = setsockopt(fd_,
                        v4 ? static_cast<int>(IPPROTO_IP)
                           : static_cast<int>(IPPROTO_IPV6),
                        v4 ? IP_TTL : IPV6_UNICAST_HOPS, &hop_limit,
                        sizeof(hop_limit));
    if (rc != 0) {
      ZLOG(LS_ERROR) << "mtr socket set hop limit error:" << errno;
      return false;
    }
    current_hop_limit_ = hop_limit;
  }
  std::vector<uint8_t> packet =
      BuildEchoRequest(family_, identifier_, sequence, probe_size_);
  ssize_t sent = -1;
  for (int attempt = 0; attempt < 2 && sent < 0; ++attempt) {
    sent = sendto(fd_, packet.data(), packet.size(), 0,
                  reinterpret_cast<const sockaddr*>(&target_), target_len_);
    // An ICMP error that came in for an earlier probe is also reported by
    // the next send, once; its details wait in the error queue. The retry
    // sends this probe.
    if (sent < 0 && !IsPendingIcmpError(errno))
      break;
  }
  if (sent != static_cast<ssize_t>(packet.size())) {
    ZLOG(LS_WARNING) << "mtr socket send error res:" << sent
                     << " errno:" << errno;
    return false;
  }
  return true;
}

bool OsTraceroute::Wait(int timeout_ms) {
  if (fd_ < 0)
    return false;
  pollfd pfd;
  pfd.fd = fd_;
  pfd.events = POLLIN | POLLERR;
  pfd.revents = 0;
  int rc = poll(&pfd, 1, timeout_ms);
  if (rc <= 0)
    return false;  // time-out, or an interrupted wait counts as nothing
  return (pfd.revents & (POLLIN | POLLERR)) != 0;
}

OsTraceroute::ReceiveResult OsTraceroute::Receive(TracerouteAnswer* answer) {
  if (fd_ < 0)
    return ReceiveResult::kNothing;
  if (kind_ == Kind::kPing) {
    ReceiveResult result = ReceiveError(answer);
    if (result != ReceiveResult::kNothing)
      return result;
  }
  return ReceiveReply(answer);
}

OsTraceroute::ReceiveResult OsTraceroute::ReceiveError(
    TracerouteAnswer* answer) {
  sockaddr_storage from;
  alignas(cmsghdr) uint8_t control[kControlBufferSize];
  iovec iov{receive_buffer_.data(), receive_buffer_.size()};
  msghdr msg;
  memset(&msg, 0, sizeof(msg));
  msg.msg_name = &from;
  msg.msg_namelen = sizeof(from);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t len = recvmsg(fd_, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
  if (len < 0)
    return ReceiveResult::kNothing;

  const bool v4 = family_ == IpFamily::kV4;
  const int want_level = v4 ? static_cast<int>(IPPROTO_IP)
                            : static_cast<int>(IPPROTO_IPV6);
  const int want_type = v4 ? IP_RECVERR : IPV6_RECVERR;
  const sock_extended_err* ee = nullptr;
  size_t ee_room = 0;  // bytes of the cmsg from the extended error on
  for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg;
       cmsg = CMSG_NXTHDR(&msg, cmsg)) {
    if (cmsg->cmsg_level == want_level && cmsg->cmsg_type == want_type &&
        cmsg->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err))) {
      ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(cmsg));
      ee_room = cmsg->cmsg_len - CMSG_LEN(0);
      break;
    }
  }
  if (!ee)
    return ReceiveResult::kIgnored;

  uint16_t sequence = 0;
  IcmpParseStatus status = ParseErrorQueueEntry(
      family_, ee->ee_origin, ee->ee_type, receive_buffer_.data(),
      static_cast<size_t>(len), identifier_, &sequence);
  if (status != IcmpParseStatus::kOk)
    return ReceiveResult::kIgnored;

  // The offender's address follows the extended error in the same message.
  const size_t offender_room = ee_room - sizeof(sock_extended_err);
  const size_t want_room = v4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  answer->sequence = sequence;
  answer->host = offender_room >= want_room ? AddressText(SO_EE_OFFENDER(ee))
                                            : std::string();
  answer->from_destination = false;
  answer->age_ms = AgeFromControl(&msg);
  return ReceiveResult::kAnswer;
}

OsTraceroute::ReceiveResult OsTraceroute::ReceiveReply(
    TracerouteAnswer* answer) {
  sockaddr_storage from;
  alignas(cmsghdr) uint8_t control[kControlBufferSize];
  iovec iov{receive_buffer_.data(), receive_buffer_.size()};
  msghdr msg;
  memset(&msg, 0, sizeof(msg));
  msg.msg_name = &from;
  msg.msg_namelen = sizeof(from);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t len = recvmsg(fd_, &msg, MSG_DONTWAIT);
  if (len < 0) {
    // A pending ICMP error is also reported here as errno once; its details
    // are in the error queue, which is read first on the next call.
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return ReceiveResult::kNothing;
    return ReceiveResult::kIgnored;
  }
  if (len == 0)
    return ReceiveResult::kNothing;  // shut down

  uint16_t sequence = 0;
  bool from_destination = true;
  size_t size = std::min(static_cast<size_t>(len), receive_buffer_.size());
  IcmpParseStatus status =
      kind_ == Kind::kRaw
          ? ParseRawIcmp(family_, receive_buffer_.data(), size, identifier_,
                         &sequence, &from_destination)
          : ParseEchoReply(family_, receive_buffer_.data(), size, identifier_,
                           &sequence);
  if (status != IcmpParseStatus::kOk) {
    ZLOG_V(rtc::LS_VERBOSE) << "mtr reply dropped: "
                            << IcmpParseStatusName(status);
    return ReceiveResult::kIgnored;
  }
  answer->sequence = sequence;
  // For a raw socket's error, the router that sent it.
  answer->host = AddressText(reinterpret_cast<const sockaddr*>(&from));
  answer->from_destination = from_destination;
  answer->age_ms = AgeFromControl(&msg);
  return ReceiveResult::kAnswer;
}

void OsTraceroute::Shutdown() {
  if (fd_ >= 0)
    shutdown(fd_, SHUT_RDWR);
}

}  // namespace zelk
