#include "rtc_base/socket_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace rtc {
namespace {

struct FromStringCase {
  const char* text;
  bool ok;
  const char* hostname;  // as kept
  int family;            // of the address, AF_UNSPEC for a name
  int port;
  const char* to_string;
};

class SocketAddressFromStringTest : public ::testing::TestWithParam<FromStringCase> {};

TEST_P(SocketAddressFromStringTest, ParsesOrRefuses) {
  const FromStringCase& c = GetParam();
  SocketAddress addr("keep.example", 9);
  ASSERT_EQ(addr.FromString(c.text), c.ok) << c.text;
  if (!c.ok) {
    EXPECT_EQ(addr.hostname(), "keep.example");
    EXPECT_EQ(addr.port(), 9);
    return;
  }
  EXPECT_EQ(addr.hostname(), c.hostname);
  EXPECT_EQ(addr.family(), c.family);
  EXPECT_EQ(addr.port(), c.port);
  EXPECT_EQ(addr.ToString(), c.to_string);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SocketAddressFromStringTest,
    ::testing::Values(
        FromStringCase{"1.2.3.4:80", true, "1.2.3.4", AF_INET, 80, "1.2.3.4:80"},
        FromStringCase{"example.com:443", true, "example.com", AF_UNSPEC, 443, "example.com:443"},
        FromStringCase{"example.com", true, "example.com", AF_UNSPEC, 0, "example.com:0"},
        FromStringCase{"[::1]:8080", true, "::1", AF_INET6, 8080, "[::1]:8080"},
        FromStringCase{"[::1]", true, "::1", AF_INET6, 0, "[::1]:0"},
        FromStringCase{"::1", true, "::1", AF_INET6, 0, "[::1]:0"},
        FromStringCase{"host:65535", true, "host", AF_UNSPEC, 65535, "host:65535"},
        FromStringCase{"host:65536", false, "", 0, 0, ""},
        FromStringCase{"host:-1", false, "", 0, 0, ""},
        FromStringCase{"host:", false, "", 0, 0, ""},
        FromStringCase{"host:80x", false, "", 0, 0, ""},
        FromStringCase{"host:0080000", false, "", 0, 0, ""},
        FromStringCase{":80", false, "", 0, 0, ""},
        FromStringCase{"", false, "", 0, 0, ""},
        FromStringCase{"[::1", false, "", 0, 0, ""},
        FromStringCase{"[1.2.3.4]:80", false, "", 0, 0, ""},
        FromStringCase{"[::1]80", false, "", 0, 0, ""},
        FromStringCase{"a b:80", false, "", 0, 0, ""},
        FromStringCase{"bad\r\nhost:80", false, "", 0, 0, ""},
        FromStringCase{"1::2::3", false, "", 0, 0, ""}));

TEST(SocketAddressTest, NameIsUnresolvedUntilResolved) {
  SocketAddress addr("signal.example", 443);
  EXPECT_TRUE(addr.IsUnresolvedIP());
  EXPECT_FALSE(addr.IsComplete());
  EXPECT_FALSE(addr.IsNil());
  EXPECT_EQ(addr.family(), AF_UNSPEC);
  addr.SetResolvedIP(IPAddress(0x0A000001u));
  EXPECT_FALSE(addr.IsUnresolvedIP());
  EXPECT_TRUE(addr.IsComplete());
  EXPECT_EQ(addr.hostname(), "signal.example");
  EXPECT_EQ(addr.ipaddr().ToString(), "10.0.0.1");
  EXPECT_EQ(addr.ToString(), "signal.example:443");
}

TEST(SocketAddressTest, LiteralHostIsResolved) {
  SocketAddress addr("127.0.0.1", 5000);
  EXPECT_FALSE(addr.IsUnresolvedIP());
  EXPECT_TRUE(addr.IsLoopbackIP());
  EXPECT_TRUE(addr.IsComplete());
  EXPECT_EQ(addr.ip(), 0x7F000001u);
}

TEST(SocketAddressTest, NilAnyAndPorts) {
  SocketAddress nil;
  EXPECT_TRUE(nil.IsNil());
  EXPECT_FALSE(nil.IsUnresolvedIP());
  SocketAddress any = EmptySocketAddressWithFamily(AF_INET6);
  EXPECT_TRUE(any.IsAnyIP());
  EXPECT_FALSE(any.IsComplete());
  SocketAddress addr("host", 1);
  EXPECT_FALSE(addr.SetPort(70000));
  EXPECT_FALSE(addr.SetPort(-5));
  EXPECT_EQ(addr.port(), 1);
}

TEST(SocketAddressTest, EqualityComparesAddressesOrNames) {
  EXPECT_EQ(SocketAddress("1.2.3.4", 80), SocketAddress(IPAddress(0x01020304u), 80));
  EXPECT_NE(SocketAddress("1.2.3.4", 80), SocketAddress("1.2.3.4", 81));
  EXPECT_EQ(SocketAddress("a.example", 80), SocketAddress("a.example", 80));
  EXPECT_NE(SocketAddress("a.example", 80), SocketAddress("b.example", 80));
  EXPECT_TRUE(SocketAddress("a.example", 80) < SocketAddress("b.example", 80));
}

TEST(SocketAddressTest, SockAddrRoundTrip) {
  for (const char* text : {"10.1.2.3:4567", "[2001:db8::7]:443"}) {
    SocketAddress addr;
    ASSERT_TRUE(addr.FromString(text));
    sockaddr_storage ss;
    size_t len = addr.ToSockAddrStorage(&ss);
    EXPECT_EQ(len, addr.family() == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    SocketAddress back;
    ASSERT_TRUE(SocketAddressFromSockAddrStorage(ss, &back));
    EXPECT_EQ(back, addr) << text;
  }
  sockaddr_storage ss;
  EXPECT_EQ(SocketAddress("unresolved.example", 1).ToSockAddrStorage(&ss), 0u);
}

TEST(SocketAddressTest, DualStackMapsIPv4) {
  SocketAddress addr("10.0.0.1", 99);
  sockaddr_storage ss;
  ASSERT_EQ(addr.ToDualStackSockAddrStorage(&ss), sizeof(sockaddr_in6));
  char text[INET6_ADDRSTRLEN];
  const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(&ss);
  ASSERT_TRUE(inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof(text)));
  EXPECT_STREQ(text, "::ffff:10.0.0.1");
  EXPECT_EQ(ntohs(sin6->sin6_port), 99);
}

}  // namespace
}  // namespace rtc
