// The link cut in a network namespace of this binary's own (its main enters
// it): loopback traffic passes, is lost while the rule is on, passes again
// after, and the exempt port always passes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/link_loss.h"
#include "support/service_process.h"

namespace zelk {
namespace test {
namespace {

// Longer than loopback ever takes, short enough to keep the test quick.
constexpr int kLostAfterMs = 300;
// Long enough for TCP's retransmissions (SYN again after 1 s) after a cut.
constexpr int kBackWithinMs = 5000;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Address {
  sockaddr_storage storage = {};
  socklen_t length = 0;
  sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
};

Address Loopback(int family, int port) {
  Address a;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&a.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.length = sizeof(*in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    in6->sin6_addr = in6addr_loopback;
    a.length = sizeof(*in6);
  }
  return a;
}

int PortOf(int fd) {
  sockaddr_storage s = {};
  socklen_t len = sizeof(s);
  getsockname(fd, reinterpret_cast<sockaddr*>(&s), &len);
  return s.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&s)->sin_port)
                                : ntohs(reinterpret_cast<sockaddr_in6*>(&s)->sin6_port);
}

Fd Bound(int family, int type, int port) {
  Fd fd(socket(family, type | SOCK_NONBLOCK, 0));
  const int one = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  Address a = Loopback(family, port);
  if (bind(fd.get(), a.get(), a.length) != 0) return Fd();
  if (type == SOCK_STREAM && listen(fd.get(), 4) != 0) return Fd();
  return fd;
}

bool Readable(int fd, int timeout_ms) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN);
}

bool Writable(int fd, int timeout_ms) {
  pollfd p = {fd, POLLOUT, 0};
  return poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLOUT);
}

// A datagram from `from` to the port of `to`, and whether it arrived.
bool UdpArrives(int family, int from, int to, int timeout_ms) {
  Address a = Loopback(family, PortOf(to));
  const char byte = 'x';
  if (sendto(from, &byte, 1, 0, a.get(), a.length) != 1) return false;
  if (!Readable(to, timeout_ms)) return false;
  char got;
  return recv(to, &got, 1, 0) == 1 && got == byte;
}

// One byte on a connected stream, and whether it arrived.
bool TcpArrives(int from, int to, int timeout_ms) {
  const char byte = 'y';
  if (send(from, &byte, 1, MSG_NOSIGNAL) != 1) return false;
  if (!Readable(to, timeout_ms)) return false;
  char got;
  return recv(to, &got, 1, 0) == 1 && got == byte;
}

// A connection to `listener`: the client end, and the accepted end once it
// is there within `timeout_ms`.
struct Connection {
  Fd client;
  Fd server;
};
Connection Connect(int family, int listener, int timeout_ms) {
  Connection c;
  c.client = Fd(socket(family, SOCK_STREAM | SOCK_NONBLOCK, 0));
  Address a = Loopback(family, PortOf(listener));
  connect(c.client.get(), a.get(), a.length);
  if (Writable(c.client.get(), timeout_ms) && Readable(listener, timeout_ms)) {
    int error = 0;
    socklen_t len = sizeof(error);
    getsockopt(c.client.get(), SOL_SOCKET, SO_ERROR, &error, &len);
    if (error == 0) c.server = Fd(accept4(listener, nullptr, nullptr, SOCK_NONBLOCK));
  }
  return c;
}

class LinkCutTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The exempt port stands for the service's control port (TCP); a UDP
    // socket of the same number stands for media that happened to get it.
    exempt_tcp_ = Bound(family(), SOCK_STREAM, 0);
    ASSERT_GE(exempt_tcp_.get(), 0);
    exempt_port_ = PortOf(exempt_tcp_.get());
    exempt_udp_ = Bound(family(), SOCK_DGRAM, exempt_port_);
    ASSERT_GE(exempt_udp_.get(), 0);
    std::string error;
    cut_ = LinkCut::Create(exempt_port_, &error);
    if (!cut_) GTEST_SKIP() << LinkCutSkipMessage(error);
  }
  int family() const { return GetParam(); }

  Fd exempt_tcp_, exempt_udp_;
  int exempt_port_ = 0;
  std::unique_ptr<LinkCut> cut_;
};

TEST_P(LinkCutTest, OnlyLoopbackIsThere) {
  struct if_nameindex* names = if_nameindex();
  ASSERT_NE(nullptr, names);
  std::string all;
  for (struct if_nameindex* n = names; n->if_index != 0; ++n) all += std::string(n->if_name) + " ";
  if_freenameindex(names);
  EXPECT_EQ("lo ", all);
}

TEST_P(LinkCutTest, UdpPassesIsLostWhileCutAndPassesAgain) {
  Fd a = Bound(family(), SOCK_DGRAM, 0), b = Bound(family(), SOCK_DGRAM, 0);
  EXPECT_TRUE(UdpArrives(family(), a.get(), b.get(), kBackWithinMs));
  ASSERT_TRUE(cut_->Drop()) << cut_->error();
  EXPECT_TRUE(cut_->dropping());
  EXPECT_FALSE(UdpArrives(family(), a.get(), b.get(), kLostAfterMs));
  EXPECT_FALSE(UdpArrives(family(), b.get(), a.get(), kLostAfterMs));
  ASSERT_TRUE(cut_->Restore()) << cut_->error();
  EXPECT_TRUE(UdpArrives(family(), a.get(), b.get(), kBackWithinMs));
  EXPECT_TRUE(UdpArrives(family(), b.get(), a.get(), kBackWithinMs));
}

TEST_P(LinkCutTest, AnOpenTcpConnectionStallsWhileCutAndCarriesOnAfter) {
  Fd listener = Bound(family(), SOCK_STREAM, 0);
  Connection c = Connect(family(), listener.get(), kBackWithinMs);
  ASSERT_GE(c.server.get(), 0);
  EXPECT_TRUE(TcpArrives(c.client.get(), c.server.get(), kBackWithinMs));
  ASSERT_TRUE(cut_->Drop()) << cut_->error();
  EXPECT_FALSE(TcpArrives(c.client.get(), c.server.get(), kLostAfterMs));
  ASSERT_TRUE(cut_->Restore()) << cut_->error();
  // The byte sent during the cut comes with a retransmission, then this one.
  char got[2];
  ASSERT_TRUE(Readable(c.server.get(), kBackWithinMs));
  ASSERT_EQ(1, recv(c.server.get(), got, 1, 0));
  EXPECT_TRUE(TcpArrives(c.server.get(), c.client.get(), kBackWithinMs));
}

TEST_P(LinkCutTest, NoNewTcpConnectionWhileCut) {
  Fd listener = Bound(family(), SOCK_STREAM, 0);
  ASSERT_TRUE(cut_->Drop()) << cut_->error();
  Connection c = Connect(family(), listener.get(), kLostAfterMs);
  EXPECT_LT(c.server.get(), 0);
  ASSERT_TRUE(cut_->Restore()) << cut_->error();
  // The SYN is sent again and the same attempt completes.
  ASSERT_TRUE(Readable(listener.get(), kBackWithinMs));
  Fd server(accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK));
  ASSERT_GE(server.get(), 0);
  EXPECT_TRUE(TcpArrives(c.client.get(), server.get(), kBackWithinMs));
}

TEST_P(LinkCutTest, TheExemptTcpPortAlwaysPasses) {
  for (bool dropping : {false, true, false}) {
    SCOPED_TRACE(dropping ? "while cut" : "not cut");
    ASSERT_TRUE(dropping ? cut_->Drop() : cut_->Restore()) << cut_->error();
    Connection c = Connect(family(), exempt_tcp_.get(), kBackWithinMs);
    ASSERT_GE(c.server.get(), 0);
    EXPECT_TRUE(TcpArrives(c.client.get(), c.server.get(), kBackWithinMs));
    EXPECT_TRUE(TcpArrives(c.server.get(), c.client.get(), kBackWithinMs));
  }
}

// Media must never slip through the cut on the control port's number.
TEST_P(LinkCutTest, UdpOfTheExemptNumberIsCutLikeTheRest) {
  Fd other = Bound(family(), SOCK_DGRAM, 0);
  EXPECT_TRUE(UdpArrives(family(), other.get(), exempt_udp_.get(), kBackWithinMs));
  ASSERT_TRUE(cut_->Drop()) << cut_->error();
  EXPECT_FALSE(UdpArrives(family(), other.get(), exempt_udp_.get(), kLostAfterMs));
  EXPECT_FALSE(UdpArrives(family(), exempt_udp_.get(), other.get(), kLostAfterMs));
  ASSERT_TRUE(cut_->Restore()) << cut_->error();
  EXPECT_TRUE(UdpArrives(family(), other.get(), exempt_udp_.get(), kBackWithinMs));
}

TEST_P(LinkCutTest, TheRuleGoesWithTheObject) {
  Fd a = Bound(family(), SOCK_DGRAM, 0), b = Bound(family(), SOCK_DGRAM, 0);
  ASSERT_TRUE(cut_->Drop()) << cut_->error();
  // Dropping twice keeps one rule; one Restore lifts it.
  ASSERT_TRUE(cut_->Drop()) << cut_->error();
  EXPECT_FALSE(UdpArrives(family(), a.get(), b.get(), kLostAfterMs));
  cut_.reset();
  EXPECT_TRUE(UdpArrives(family(), a.get(), b.get(), kBackWithinMs));
}

// The fixture service lives in the namespace too: scripted through its
// control port while everything else of it is cut.
TEST(LinkCutServiceTest, TheServiceStaysScriptableWhileItsOtherPortsAreCut) {
  ServiceProcess service;
  ASSERT_TRUE(service.Start({"tcp-echo"})) << service.error();
  std::string error;
  std::unique_ptr<LinkCut> cut = LinkCut::Create(service.control_port(), &error);
  if (!cut) GTEST_SKIP() << LinkCutSkipMessage(error);
  Fd echo(socket(AF_INET, SOCK_STREAM, 0));
  Address a = Loopback(AF_INET, service.port("tcp-echo"));
  ASSERT_EQ(0, connect(echo.get(), a.get(), a.length));
  ASSERT_TRUE(cut->Drop()) << cut->error();
  EXPECT_TRUE(service.Control("ports")["ok"].asBool());
  const char byte = 'z';
  ASSERT_EQ(1, send(echo.get(), &byte, 1, MSG_NOSIGNAL));
  EXPECT_FALSE(Readable(echo.get(), kLostAfterMs));
  ASSERT_TRUE(cut->Restore()) << cut->error();
  ASSERT_TRUE(Readable(echo.get(), kBackWithinMs));
  char got = 0;
  EXPECT_EQ(1, recv(echo.get(), &got, 1, 0));
  EXPECT_EQ(byte, got);
}

INSTANTIATE_TEST_SUITE_P(Families, LinkCutTest, ::testing::Values(AF_INET, AF_INET6),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == AF_INET ? "IPv4" : "IPv6");
                         });

}  // namespace
}  // namespace test
}  // namespace zelk
