#include "rtc_base/physical_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "rtc_base/async_resolver.h"
#include "rtc_base/logging.h"
#include "rtc_base/net_helpers.h"

namespace rtc {
namespace {

// The error a failed name lookup reports through SignalCloseEvent.
constexpr int kResolveFailedError = EHOSTUNREACH;

// Send and receive results are ints: never move more than fits in one.
size_t ClampLength(size_t len) { return len > INT_MAX ? INT_MAX : len; }

}  // namespace

PhysicalSocket::PhysicalSocket(PhysicalSocketServer* ss, int family, int type)
    : ss_(ss), blocking_(ss == nullptr), family_(family), type_(type) {
  if (ss_) ss_->Add(this);
}

PhysicalSocket::PhysicalSocket(PhysicalSocketServer* ss, int fd, int family, int type,
                               bool connected)
    : ss_(ss), blocking_(ss == nullptr), family_(family), type_(type), fd_(fd), epoch_(1) {
  if (connected) state_ = CS_CONNECTED;
  if (ss_) ss_->Add(this);
}

PhysicalSocket::~PhysicalSocket() {
  Close();
  if (ss_) ss_->Remove(this);
}

bool PhysicalSocket::Create() { return EnsureOpen(); }

bool PhysicalSocket::EnsureOpen() {
  if (fd_ >= 0) return true;
  int flags = SOCK_CLOEXEC | (blocking_ ? 0 : SOCK_NONBLOCK);
  fd_ = ::socket(family_, type_ | flags, 0);
  if (fd_ < 0) {
    error_ = errno;
    RTC_LOG(LS_WARNING) << "socket(" << family_ << ", " << type_ << ") failed: errno " << error_;
    return false;
  }
  ++epoch_;
  bound_ = false;
  listening_ = false;
  read_enabled_ = true;
  write_enabled_ = false;
  return true;
}

bool PhysicalSocket::Reopen(int family) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  family_ = family;
  return EnsureOpen();
}

SocketAddress PhysicalSocket::GetLocalAddress() const {
  SocketAddress addr;
  if (fd_ < 0) return addr;
  sockaddr_storage ss = {};
  socklen_t len = sizeof(ss);
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) {
    SocketAddressFromSockAddrStorage(ss, &addr);
  }
  return addr;
}

SocketAddress PhysicalSocket::GetRemoteAddress() const {
  SocketAddress addr;
  if (fd_ >= 0) {
    sockaddr_storage ss = {};
    socklen_t len = sizeof(ss);
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0 &&
        SocketAddressFromSockAddrStorage(ss, &addr)) {
      return addr;
    }
  }
  // Still connecting (or looking up the name): the address asked for.
  return state_ == CS_CONNECTING ? remote_ : addr;
}

size_t PhysicalSocket::ToSockAddr(const SocketAddress& addr, sockaddr_storage* out) const {
  // An IPv6 socket reaches an IPv4 peer through a mapped address.
  if (family_ == AF_INET6) return addr.ToDualStackSockAddrStorage(out);
  return addr.ToSockAddrStorage(out);
}

int PhysicalSocket::Bind(const SocketAddress& addr) {
  if (!EnsureOpen()) return -1;
  sockaddr_storage ss;
  size_t len = ToSockAddr(addr, &ss);
  if (len == 0) {
    error_ = EINVAL;  // a name cannot be bound; resolve it first
    return -1;
  }
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&ss), static_cast<socklen_t>(len)) < 0) {
    error_ = errno;
    return -1;
  }
  bound_ = true;
  return 0;
}

int PhysicalSocket::Connect(const SocketAddress& addr) {
  if (state_ != CS_CLOSED) {
    error_ = EALREADY;
    return -1;
  }
  if (!addr.IsUnresolvedIP()) return DoConnect(addr);

  if (blocking_) {
    std::vector<IPAddress> ips;
    int err = ResolveHostname(addr.hostname(), AF_UNSPEC, &ips);
    if (err != 0 || ips.empty()) {
      error_ = kResolveFailedError;
      return -1;
    }
    SocketAddress resolved = addr;
    resolved.SetResolvedIP(ips[0]);
    if (ips[0].family() != family_ && !bound_ && !Reopen(ips[0].family())) return -1;
    return DoConnect(resolved);
  }

  RTC_LOG(LS_VERBOSE) << "Resolving " << addr.hostname() << " before connecting";
  remote_ = addr;
  state_ = CS_CONNECTING;
  resolver_ = new AsyncResolver();
  resolver_->SignalDone.connect(this, &PhysicalSocket::OnResolveResult);
  resolver_->Start(addr, AF_UNSPEC);
  return 0;
}

void PhysicalSocket::OnResolveResult(AsyncResolverInterface* resolver) {
  if (resolver != resolver_) return;
  int err = resolver->GetError();
  SocketAddress addr;
  bool found = err == 0 && (resolver->GetResolvedAddress(family_, &addr) ||
                            (!bound_ && resolver->GetResolvedAddress(AF_UNSPEC, &addr)));
  resolver_->Destroy(false);
  resolver_ = nullptr;
  state_ = CS_CLOSED;
  if (!found) {
    RTC_LOG(LS_WARNING) << "Cannot connect: no address for " << remote_.hostname() << " ("
                        << ResolveErrorString(err) << ")";
    CloseWithError(kResolveFailedError);
    return;
  }
  if (addr.family() != family_ && !Reopen(addr.family())) {
    CloseWithError(error_);
    return;
  }
  if (DoConnect(addr) < 0) CloseWithError(error_);
}

int PhysicalSocket::DoConnect(const SocketAddress& addr) {
  if (!EnsureOpen()) return -1;
  sockaddr_storage ss;
  size_t len = ToSockAddr(addr, &ss);
  if (len == 0) {
    error_ = EINVAL;
    return -1;
  }
  remote_ = addr;
  int r = ::connect(fd_, reinterpret_cast<sockaddr*>(&ss), static_cast<socklen_t>(len));
  if (r < 0 && errno != EINPROGRESS) {
    error_ = errno;
    return -1;
  }
  if (blocking_ || type_ == SOCK_DGRAM) {
    state_ = CS_CONNECTED;
    error_ = 0;
    return 0;
  }
  // Even a connect that finished at once is reported through the poll, so
  // callers always get SignalConnectEvent.
  state_ = CS_CONNECTING;
  connect_pending_ = true;
  error_ = EINPROGRESS;
  return 0;
}

int PhysicalSocket::Send(const void* data, size_t len) {
  if (fd_ < 0) {
    error_ = ENOTCONN;
    return -1;
  }
  if (state_ == CS_CONNECTING) {
    // Not connected yet; SignalConnectEvent, then SignalWriteEvent, follow.
    error_ = EWOULDBLOCK;
    write_enabled_ = true;
    return -1;
  }
  len = ClampLength(len);
  ssize_t sent;
  do {
    sent = ::send(fd_, data, len, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    error_ = errno;
    if (IsBlockingError(error_)) write_enabled_ = true;
    return -1;
  }
  if (static_cast<size_t>(sent) < len) write_enabled_ = true;
  return static_cast<int>(sent);
}

int PhysicalSocket::SendTo(const void* data, size_t len, const SocketAddress& addr) {
  if (!EnsureOpen()) return -1;
  sockaddr_storage ss;
  size_t addr_len = ToSockAddr(addr, &ss);
  if (addr_len == 0) {
    error_ = EINVAL;
    return -1;
  }
  len = ClampLength(len);
  ssize_t sent;
  do {
    sent = ::sendto(fd_, data, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&ss),
                    static_cast<socklen_t>(addr_len));
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    error_ = errno;
    if (IsBlockingError(error_)) write_enabled_ = true;
    return -1;
  }
  return static_cast<int>(sent);
}

int PhysicalSocket::Recv(void* buffer, size_t len, int64_t* timestamp) {
  if (timestamp) *timestamp = -1;
  if (fd_ < 0) {
    error_ = ENOTCONN;
    return -1;
  }
  len = ClampLength(len);
  ssize_t received;
  do {
    received = ::recv(fd_, buffer, len, 0);
  } while (received < 0 && errno == EINTR);
  read_enabled_ = true;
  if (received == 0 && len > 0 && type_ == SOCK_STREAM && !blocking_) {
    // The peer's end: report "nothing yet"; the poll sees the end again and
    // raises SignalCloseEvent, the one way a close is reported.
    error_ = EWOULDBLOCK;
    return -1;
  }
  if (received < 0) {
    error_ = errno;
    return -1;
  }
  return static_cast<int>(received);
}

int PhysicalSocket::RecvFrom(void* buffer, size_t len, SocketAddress* from, int64_t* timestamp) {
  if (timestamp) *timestamp = -1;
  if (fd_ < 0) {
    error_ = ENOTCONN;
    return -1;
  }
  len = ClampLength(len);
  sockaddr_storage ss = {};
  socklen_t ss_len = sizeof(ss);
  ssize_t received;
  do {
    ss_len = sizeof(ss);
    received = ::recvfrom(fd_, buffer, len, 0, reinterpret_cast<sockaddr*>(&ss), &ss_len);
  } while (received < 0 && errno == EINTR);
  read_enabled_ = true;
  if (received == 0 && len > 0 && type_ == SOCK_STREAM && !blocking_) {
    error_ = EWOULDBLOCK;
    return -1;
  }
  if (received < 0) {
    error_ = errno;
    return -1;
  }
  if (from) {
    *from = SocketAddress();
    if (ss_len > 0) SocketAddressFromSockAddrStorage(ss, from);
  }
  return static_cast<int>(received);
}

int PhysicalSocket::Listen(int backlog) {
  if (!EnsureOpen()) return -1;
  if (::listen(fd_, backlog) < 0) {
    error_ = errno;
    return -1;
  }
  listening_ = true;
  read_enabled_ = true;
  state_ = CS_CONNECTING;
  return 0;
}

AsyncSocket* PhysicalSocket::Accept(SocketAddress* from) {
  if (fd_ < 0) {
    error_ = EINVAL;
    return nullptr;
  }
  sockaddr_storage ss = {};
  socklen_t len = sizeof(ss);
  int flags = SOCK_CLOEXEC | (blocking_ ? 0 : SOCK_NONBLOCK);
  int fd;
  do {
    len = sizeof(ss);
    fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&ss), &len, flags);
  } while (fd < 0 && errno == EINTR);
  read_enabled_ = true;
  if (fd < 0) {
    error_ = errno;
    return nullptr;
  }
  if (from) SocketAddressFromSockAddrStorage(ss, from);
  return new PhysicalSocket(ss_, fd, family_, type_, /*connected=*/true);
}

int PhysicalSocket::Close() {
  if (resolver_) {
    resolver_->SignalDone.disconnect(this);
    resolver_->Destroy(false);
    resolver_ = nullptr;
  }
  int r = 0;
  if (fd_ >= 0) {
    r = ::close(fd_);
    fd_ = -1;
    ++epoch_;
  }
  state_ = CS_CLOSED;
  bound_ = false;
  listening_ = false;
  connect_pending_ = false;
  read_enabled_ = true;
  write_enabled_ = false;
  return r < 0 ? -1 : 0;
}

void PhysicalSocket::CloseWithError(int error) {
  state_ = CS_CLOSED;
  connect_pending_ = false;
  read_enabled_ = false;
  write_enabled_ = false;
  error_ = error;
  SignalCloseEvent(this, error);
}

short PhysicalSocket::GetRequestedEvents() const {
  if (fd_ < 0 || blocking_) return 0;
  if (connect_pending_) return POLLOUT;
  // An idle stream socket (not connected, not listening) polls as hung up:
  // leave it out, or the poll would spin.
  if (type_ == SOCK_STREAM && state_ != CS_CONNECTED && !listening_) return 0;
  short events = 0;
  if (read_enabled_) events |= POLLIN;
  if (write_enabled_) events |= POLLOUT;
  return events;
}

void PhysicalSocket::OnEvent(short revents) {
  const uint64_t epoch = epoch_;
  // A handler may close (and even reopen) this socket: stop when it did.
  auto still_ours = [this, epoch] { return fd_ >= 0 && epoch_ == epoch; };

  if (connect_pending_) {
    if (!(revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL))) return;
    connect_pending_ = false;
    int err = 0;
    socklen_t len = sizeof(err);
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
    if (err == 0 && !(revents & POLLOUT)) err = ECONNRESET;
    if (err != 0) {
      CloseWithError(err);
      return;
    }
    state_ = CS_CONNECTED;
    error_ = 0;
    SignalConnectEvent(this);
    return;
  }

  bool handled = false;
  if ((revents & POLLERR) && type_ == SOCK_STREAM) {
    int err = 0;
    socklen_t len = sizeof(err);
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
      CloseWithError(err);
      return;
    }
  } else if (revents & POLLERR) {
    // A datagram socket's error (an ICMP answer) is news, not an end.
    int err = 0;
    socklen_t len = sizeof(err);
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    RTC_LOG(LS_VERBOSE) << "Datagram socket error " << err;
    handled = true;
  }

  if ((revents & (POLLIN | POLLHUP)) && read_enabled_) {
    if (type_ == SOCK_STREAM && !listening_) {
      char c;
      ssize_t r = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
      if (r == 0) {
        CloseWithError(0);
        return;
      }
      if (r < 0 && !IsBlockingError(errno)) {
        CloseWithError(errno);
        return;
      }
      if (r > 0) {
        read_enabled_ = false;
        handled = true;
        SignalReadEvent(this);
        if (!still_ours()) return;
      }
    } else {
      read_enabled_ = false;
      handled = true;
      SignalReadEvent(this);
      if (!still_ours()) return;
    }
  }

  if ((revents & POLLOUT) && write_enabled_) {
    write_enabled_ = false;
    handled = true;
    SignalWriteEvent(this);
    if (!still_ours()) return;
  }

  if (!handled && (revents & (POLLHUP | POLLNVAL)) && type_ == SOCK_STREAM &&
      state_ == CS_CONNECTED) {
    // Nothing else would take this socket out of the poll.
    CloseWithError((revents & POLLNVAL) ? EBADF : ECONNRESET);
  }
}

bool PhysicalSocket::TranslateOption(Option opt, int* level, int* name) const {
  const bool v6 = family_ == AF_INET6;
  switch (opt) {
    case OPT_DONTFRAGMENT:
      *level = v6 ? IPPROTO_IPV6 : IPPROTO_IP;
      *name = v6 ? IPV6_MTU_DISCOVER : IP_MTU_DISCOVER;
      return true;
    case OPT_RCVBUF:
      *level = SOL_SOCKET;
      *name = SO_RCVBUF;
      return true;
    case OPT_SNDBUF:
      *level = SOL_SOCKET;
      *name = SO_SNDBUF;
      return true;
    case OPT_NODELAY:
      *level = IPPROTO_TCP;
      *name = TCP_NODELAY;
      return true;
    case OPT_IPV6_V6ONLY:
      *level = IPPROTO_IPV6;
      *name = IPV6_V6ONLY;
      return v6;
    case OPT_DSCP:
      *level = v6 ? IPPROTO_IPV6 : IPPROTO_IP;
      *name = v6 ? IPV6_TCLASS : IP_TOS;
      return true;
    case OPT_REUSEADDR:
      *level = SOL_SOCKET;
      *name = SO_REUSEADDR;
      return true;
    case OPT_KEEPALIVE:
      *level = SOL_SOCKET;
      *name = SO_KEEPALIVE;
      return true;
  }
  return false;
}

int PhysicalSocket::GetOption(Option opt, int* value) {
  int level = 0;
  int name = 0;
  if (!TranslateOption(opt, &level, &name)) {
    error_ = ENOPROTOOPT;
    return -1;
  }
  if (!EnsureOpen()) return -1;
  socklen_t len = sizeof(*value);
  if (::getsockopt(fd_, level, name, value, &len) < 0) {
    error_ = errno;
    return -1;
  }
  if (opt == OPT_DONTFRAGMENT) *value = (*value != IP_PMTUDISC_DONT) ? 1 : 0;
  if (opt == OPT_DSCP) *value >>= 2;
  return 0;
}

int PhysicalSocket::SetOption(Option opt, int value) {
  int level = 0;
  int name = 0;
  if (!TranslateOption(opt, &level, &name)) {
    error_ = ENOPROTOOPT;
    return -1;
  }
  if (!EnsureOpen()) return -1;
  if (opt == OPT_DONTFRAGMENT) value = value ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
  if (opt == OPT_DSCP) value <<= 2;
  if (::setsockopt(fd_, level, name, &value, sizeof(value)) < 0) {
    error_ = errno;
    return -1;
  }
  return 0;
}

}  // namespace rtc
