#include "net/mtr/icmp_packet.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <vector>

namespace zelk {
namespace {

constexpr uint16_t kId = 0x1234;

std::vector<uint8_t> Echo(uint8_t type, uint16_t id, uint16_t seq,
                          size_t size = 64) {
  std::vector<uint8_t> p(size, 0x41);
  if (size >= 8) {
    p[0] = type;
    p[1] = 0;
    p[2] = 0xAB;
    p[3] = 0xCD;
    p[4] = id >> 8;
    p[5] = id & 0xFF;
    p[6] = seq >> 8;
    p[7] = seq & 0xFF;
  }
  return p;
}

std::vector<uint8_t> WithIpv4Header(std::vector<uint8_t> icmp,
                                    uint8_t version_ihl = 0x45,
                                    uint8_t protocol = 1) {
  size_t header_len = (version_ihl & 0x0F) * 4;
  if (header_len < 20)
    header_len = 20;
  std::vector<uint8_t> p(header_len + icmp.size(), 0);
  p[0] = version_ihl;
  p[8] = 64;  // TTL
  p[9] = protocol;
  std::copy(icmp.begin(), icmp.end(), p.begin() + header_len);
  return p;
}

std::vector<uint8_t> Truncate(std::vector<uint8_t> p, size_t len) {
  p.resize(len);
  return p;
}

TEST(IcmpPacketTest, ChecksumMatchesRfc1071Example) {
  // RFC 1071 section 3: the sum of these words is 0xddf2.
  const uint8_t data[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
  EXPECT_EQ(0x220d, InternetChecksum(data, sizeof(data)));
}

TEST(IcmpPacketTest, ChecksumPadsOddLength) {
  const uint8_t data[] = {0x01, 0x02, 0x03};
  // 0x0102 + 0x0300 = 0x0402 -> ~ = 0xfbfd
  EXPECT_EQ(0xfbfd, InternetChecksum(data, sizeof(data)));
}

TEST(IcmpPacketTest, BuildsIpv4EchoRequest) {
  std::vector<uint8_t> p = BuildEchoRequest(IpFamily::kV4, kId, 0x0102, 64);
  ASSERT_EQ(64u, p.size());
  EXPECT_EQ(8, p[0]);
  EXPECT_EQ(0, p[1]);
  EXPECT_EQ(0x12, p[4]);
  EXPECT_EQ(0x34, p[5]);
  EXPECT_EQ(0x01, p[6]);
  EXPECT_EQ(0x02, p[7]);
  for (size_t i = 8; i < p.size(); ++i)
    EXPECT_EQ((i & 0x3F) | 0x40, p[i]) << "byte " << i;
  // A correct checksum makes the whole packet sum to zero.
  EXPECT_EQ(0, InternetChecksum(p.data(), p.size()));
}

TEST(IcmpPacketTest, ZeroChecksumIsSentAsAllOnes) {
  // 0x0800 + 0xF7FF + 0x0000 = 0xFFFF, whose complement is 0.
  std::vector<uint8_t> p = BuildEchoRequest(IpFamily::kV4, 0xF7FF, 0, 8);
  ASSERT_EQ(8u, p.size());
  EXPECT_EQ(0xFF, p[2]);
  EXPECT_EQ(0xFF, p[3]);
}

TEST(IcmpPacketTest, BuildsIpv6EchoRequestWithKernelChecksum) {
  std::vector<uint8_t> p = BuildEchoRequest(IpFamily::kV6, kId, 7, 64);
  ASSERT_EQ(64u, p.size());
  EXPECT_EQ(128, p[0]);
  EXPECT_EQ(0, p[2]);
  EXPECT_EQ(0, p[3]);
  EXPECT_EQ(7, p[7]);
}

TEST(IcmpPacketTest, TooSmallSizeStillHoldsTheHeader) {
  EXPECT_EQ(8u, BuildEchoRequest(IpFamily::kV4, kId, 1, 3).size());
}

struct ReplyCase {
  const char* name;
  IpFamily family;
  std::vector<uint8_t> bytes;
  IcmpParseStatus want;
  uint16_t want_sequence;
};

TEST(IcmpPacketTest, ParsesWhatThePingSocketDelivers) {
  const ReplyCase cases[] = {
      // Linux delivers the IPv4 reply from its ICMP header on.
      {"v4 bare reply", IpFamily::kV4, Echo(0, kId, 5), IcmpParseStatus::kOk, 5},
      {"v4 header-only reply", IpFamily::kV4, Echo(0, kId, 6, 8),
       IcmpParseStatus::kOk, 6},
      {"v4 reply behind ip header", IpFamily::kV4,
       WithIpv4Header(Echo(0, kId, 9)), IcmpParseStatus::kOk, 9},
      {"v4 reply behind ip options", IpFamily::kV4,
       WithIpv4Header(Echo(0, kId, 10), 0x46), IcmpParseStatus::kOk, 10},
      {"v4 empty", IpFamily::kV4, {}, IcmpParseStatus::kTooShort, 0},
      {"v4 seven bytes", IpFamily::kV4, Truncate(Echo(0, kId, 1), 7),
       IcmpParseStatus::kTooShort, 0},
      {"v4 truncated ip header", IpFamily::kV4,
       Truncate(WithIpv4Header(Echo(0, kId, 1)), 12),
       IcmpParseStatus::kTooShort, 0},
      {"v4 ip options cut", IpFamily::kV4,
       Truncate(WithIpv4Header(Echo(0, kId, 1), 0x4F), 40),
       IcmpParseStatus::kTooShort, 0},
      {"v4 icmp cut behind ip header", IpFamily::kV4,
       Truncate(WithIpv4Header(Echo(0, kId, 1)), 24),
       IcmpParseStatus::kTooShort, 0},
      {"v4 ip header not icmp", IpFamily::kV4,
       WithIpv4Header(Echo(0, kId, 1), 0x45, 17),
       IcmpParseStatus::kBadIpHeader, 0},
      {"v4 ip header length below minimum", IpFamily::kV4,
       WithIpv4Header(Echo(0, kId, 1), 0x44), IcmpParseStatus::kBadIpHeader,
       0},
      {"v4 echo request", IpFamily::kV4, Echo(8, kId, 1),
       IcmpParseStatus::kNotEchoReply, 0},
      {"v4 other identifier", IpFamily::kV4, Echo(0, kId + 1, 1),
       IcmpParseStatus::kWrongIdentifier, 0},
      {"v6 reply", IpFamily::kV6, Echo(129, kId, 0xFFFF), IcmpParseStatus::kOk,
       0xFFFF},
      {"v6 v4-type reply", IpFamily::kV6, Echo(0, kId, 1),
       IcmpParseStatus::kNotEchoReply, 0},
      {"v6 never skips a header", IpFamily::kV6,
       WithIpv4Header(Echo(129, kId, 1)), IcmpParseStatus::kNotEchoReply, 0},
      {"v6 short", IpFamily::kV6, Truncate(Echo(129, kId, 1), 4),
       IcmpParseStatus::kTooShort, 0},
  };
  for (const ReplyCase& c : cases) {
    uint16_t sequence = 0;
    IcmpParseStatus got = ParseEchoReply(c.family, c.bytes.data(),
                                         c.bytes.size(), kId, &sequence);
    EXPECT_EQ(c.want, got) << c.name << ": " << IcmpParseStatusName(got);
    if (c.want == IcmpParseStatus::kOk) {
      EXPECT_EQ(c.want_sequence, sequence) << c.name;
    }
  }
}

struct ErrorCase {
  const char* name;
  IpFamily family;
  uint8_t origin;
  uint8_t type;
  std::vector<uint8_t> quoted;
  IcmpParseStatus want;
};

TEST(IcmpPacketTest, ParsesErrorQueueEntries) {
  const ErrorCase cases[] = {
      {"v4 time exceeded", IpFamily::kV4, kErrOriginIcmp, 11, Echo(8, kId, 3),
       IcmpParseStatus::kOk},
      {"v4 unreachable", IpFamily::kV4, kErrOriginIcmp, 3, Echo(8, kId, 3),
       IcmpParseStatus::kOk},
      {"v4 quoted header only", IpFamily::kV4, kErrOriginIcmp, 11,
       Echo(8, kId, 3, 8), IcmpParseStatus::kOk},
      {"v4 source quench", IpFamily::kV4, kErrOriginIcmp, 4, Echo(8, kId, 3),
       IcmpParseStatus::kIgnoredError},
      {"v4 redirect", IpFamily::kV4, kErrOriginIcmp, 5, Echo(8, kId, 3),
       IcmpParseStatus::kIgnoredError},
      {"v4 local error", IpFamily::kV4, 1, 0, Echo(8, kId, 3),
       IcmpParseStatus::kIgnoredError},
      {"v4 socket with icmp6 origin", IpFamily::kV4, kErrOriginIcmp6, 3,
       Echo(8, kId, 3), IcmpParseStatus::kIgnoredError},
      {"v4 quote cut", IpFamily::kV4, kErrOriginIcmp, 11,
       Truncate(Echo(8, kId, 3), 6), IcmpParseStatus::kTooShort},
      {"v4 quote of another id", IpFamily::kV4, kErrOriginIcmp, 11,
       Echo(8, kId + 1, 3), IcmpParseStatus::kWrongIdentifier},
      {"v4 quote not a request", IpFamily::kV4, kErrOriginIcmp, 11,
       Echo(0, kId, 3), IcmpParseStatus::kWrongIdentifier},
      {"v6 time exceeded", IpFamily::kV6, kErrOriginIcmp6, 3,
       Echo(128, kId, 3), IcmpParseStatus::kOk},
      {"v6 unreachable", IpFamily::kV6, kErrOriginIcmp6, 1, Echo(128, kId, 3),
       IcmpParseStatus::kOk},
      // Type 4 is a parameter problem in ICMPv6, which does say something.
      {"v6 parameter problem", IpFamily::kV6, kErrOriginIcmp6, 4,
       Echo(128, kId, 3), IcmpParseStatus::kOk},
      {"v6 socket with icmp origin", IpFamily::kV6, kErrOriginIcmp, 11,
       Echo(128, kId, 3), IcmpParseStatus::kIgnoredError},
      {"v6 empty quote", IpFamily::kV6, kErrOriginIcmp6, 3, {},
       IcmpParseStatus::kTooShort},
  };
  for (const ErrorCase& c : cases) {
    uint16_t sequence = 0;
    IcmpParseStatus got =
        ParseErrorQueueEntry(c.family, c.origin, c.type, c.quoted.data(),
                             c.quoted.size(), kId, &sequence);
    EXPECT_EQ(c.want, got) << c.name << ": " << IcmpParseStatusName(got);
    if (c.want == IcmpParseStatus::kOk) {
      EXPECT_EQ(3, sequence) << c.name;
    }
  }
}

TEST(IcmpPacketTest, BuiltRequestReadsBackAsQuotedProbe) {
  for (IpFamily family : {IpFamily::kV4, IpFamily::kV6}) {
    std::vector<uint8_t> p = BuildEchoRequest(family, kId, 42, 64);
    uint16_t sequence = 0;
    uint8_t origin = family == IpFamily::kV4 ? kErrOriginIcmp : kErrOriginIcmp6;
    ASSERT_EQ(IcmpParseStatus::kOk,
              ParseErrorQueueEntry(family, origin, 3, p.data(), p.size(), kId,
                                   &sequence));
    EXPECT_EQ(42, sequence);
  }
}

TEST(IcmpPacketTest, RandomBytesNeverCrashTheParsers) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> p(round % 80);
    for (uint8_t& b : p)
      b = static_cast<uint8_t>(byte(rng));
    if (!p.empty() && round % 3 == 0)
      p[0] = 0x40 | (p[0] & 0x0F);  // exercise the header path
    uint16_t sequence;
    for (IpFamily family : {IpFamily::kV4, IpFamily::kV6}) {
      ParseEchoReply(family, p.data(), p.size(), kId, &sequence);
      ParseErrorQueueEntry(family, kErrOriginIcmp, 11, p.data(), p.size(), kId,
                           &sequence);
    }
  }
}

}  // namespace
}  // namespace zelk
