#include "rtc_base/ip_address.h"

#include <gtest/gtest.h>

#include <string>

namespace rtc {
namespace {

struct ParseCase {
  const char* text;
  bool ok;
  int family;
  const char* canonical;  // ToString after parsing
};

class IPAddressParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IPAddressParseTest, ParsesOrRefuses) {
  const ParseCase& c = GetParam();
  IPAddress ip(0x01020304u);
  ASSERT_EQ(IPFromString(c.text, &ip), c.ok) << c.text;
  if (c.ok) {
    EXPECT_EQ(ip.family(), c.family);
    EXPECT_EQ(ip.ToString(), c.canonical);
  } else {
    EXPECT_EQ(ip, IPAddress(0x01020304u)) << "a refused parse must not touch the output";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IPAddressParseTest,
    ::testing::Values(ParseCase{"127.0.0.1", true, AF_INET, "127.0.0.1"},
                      ParseCase{"0.0.0.0", true, AF_INET, "0.0.0.0"},
                      ParseCase{"255.255.255.255", true, AF_INET, "255.255.255.255"},
                      ParseCase{"::1", true, AF_INET6, "::1"},
                      ParseCase{"::", true, AF_INET6, "::"},
                      ParseCase{"2001:DB8:0:0:0:0:0:1", true, AF_INET6, "2001:db8::1"},
                      ParseCase{"::ffff:10.0.0.1", true, AF_INET6, "::ffff:10.0.0.1"},
                      ParseCase{"", false, 0, ""},
                      ParseCase{"256.0.0.1", false, 0, ""},
                      ParseCase{"1.2.3", false, 0, ""},
                      ParseCase{"01.2.3.4x", false, 0, ""},
                      ParseCase{" 1.2.3.4", false, 0, ""},
                      ParseCase{"localhost", false, 0, ""},
                      ParseCase{"[::1]", false, 0, ""},
                      ParseCase{"1::2::3", false, 0, ""}));

TEST(IPAddressTest, EmbeddedNulIsRefused) {
  IPAddress ip;
  EXPECT_FALSE(IPFromString(std::string("1.2.3.4\0junk", 12), &ip));
  EXPECT_TRUE(ip.IsNil());
}

TEST(IPAddressTest, DefaultIsNil) {
  IPAddress ip;
  EXPECT_TRUE(ip.IsNil());
  EXPECT_EQ(ip.family(), AF_UNSPEC);
  EXPECT_EQ(ip.ToString(), "");
  EXPECT_EQ(ip.Size(), 0u);
  EXPECT_FALSE(IPIsAny(ip));
  EXPECT_FALSE(IPIsLoopback(ip));
}

TEST(IPAddressTest, LoopbackAndAny) {
  struct Case {
    int family;
    const char* loopback;
    const char* any;
  };
  for (const Case& c : {Case{AF_INET, "127.0.0.1", "0.0.0.0"}, Case{AF_INET6, "::1", "::"}}) {
    EXPECT_EQ(GetLoopbackIP(c.family).ToString(), c.loopback);
    EXPECT_EQ(GetAnyIP(c.family).ToString(), c.any);
    EXPECT_TRUE(IPIsLoopback(GetLoopbackIP(c.family)));
    EXPECT_FALSE(IPIsAny(GetLoopbackIP(c.family)));
    EXPECT_TRUE(IPIsAny(GetAnyIP(c.family)));
    EXPECT_FALSE(IPIsLoopback(GetAnyIP(c.family)));
  }
  IPAddress other;
  ASSERT_TRUE(IPFromString("127.8.9.10", &other));
  EXPECT_TRUE(IPIsLoopback(other));
  EXPECT_TRUE(GetLoopbackIP(AF_UNIX).IsNil());
}

TEST(IPAddressTest, HostOrderIntegerRoundTrips) {
  IPAddress ip(0x7F000001u);
  EXPECT_EQ(ip.ToString(), "127.0.0.1");
  EXPECT_EQ(ip.v4AddressAsHostOrderInteger(), 0x7F000001u);
  EXPECT_EQ(GetLoopbackIP(AF_INET6).v4AddressAsHostOrderInteger(), 0u);
}

TEST(IPAddressTest, EqualityAndOrderSeparateFamilies) {
  IPAddress v4;
  IPAddress v6;
  IPAddress mapped;
  ASSERT_TRUE(IPFromString("10.0.0.1", &v4));
  ASSERT_TRUE(IPFromString("::a00:1", &v6));
  ASSERT_TRUE(IPFromString("::ffff:10.0.0.1", &mapped));
  EXPECT_NE(v4, v6);
  EXPECT_NE(v4, mapped);
  EXPECT_TRUE(IPIsV4Mapped(mapped));
  EXPECT_FALSE(IPIsV4Mapped(v4));
  EXPECT_TRUE(v4 < v6 || v6 < v4);
  EXPECT_FALSE(v4 < v4);
  IPAddress a(0x0A000001u);
  IPAddress b(0x0A000002u);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
}

}  // namespace
}  // namespace rtc
