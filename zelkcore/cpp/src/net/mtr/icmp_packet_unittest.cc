#include "net/mtr/icmp_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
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

std::vector<uint8_t> WithIpv6Header(std::vector<uint8_t> icmp,
                                    uint8_t next_header = 58) {
  std::vector<uint8_t> p(40 + icmp.size(), 0);
  p[0] = 0x60;
  p[6] = next_header;
  p[7] = 64;  // hop limit
  std::copy(icmp.begin(), icmp.end(), p.begin() + 40);
  return p;
}

// An ICMP error of `type` quoting `quoted` (the probe, IP header and all).
std::vector<uint8_t> RouteError(uint8_t type, const std::vector<uint8_t>& quoted) {
  std::vector<uint8_t> p(8, 0);
  p[0] = type;
  p.insert(p.end(), quoted.begin(), quoted.end());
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

struct RawCase {
  const char* name;
  IpFamily family;
  std::vector<uint8_t> bytes;
  IcmpParseStatus want;
  uint16_t want_sequence;
  bool want_destination;
};

TEST(IcmpPacketTest, ParsesWhatTheRawSocketDelivers) {
  const auto v4_probe = WithIpv4Header(Echo(8, kId, 3));
  const auto v6_probe = WithIpv6Header(Echo(128, kId, 3));
  const RawCase cases[] = {
      // IPv4 raw sockets deliver the IP header; IPv6 ones do not.
      {"v4 reply", IpFamily::kV4, WithIpv4Header(Echo(0, kId, 5)),
       IcmpParseStatus::kOk, 5, true},
      {"v4 time exceeded", IpFamily::kV4,
       WithIpv4Header(RouteError(11, v4_probe)), IcmpParseStatus::kOk, 3,
       false},
      {"v4 unreachable", IpFamily::kV4,
       WithIpv4Header(RouteError(3, v4_probe)), IcmpParseStatus::kOk, 3,
       false},
      {"v4 parameter problem", IpFamily::kV4,
       WithIpv4Header(RouteError(12, v4_probe)), IcmpParseStatus::kOk, 3,
       false},
      {"v4 quote behind ip options", IpFamily::kV4,
       WithIpv4Header(RouteError(11, WithIpv4Header(Echo(8, kId, 4, 8), 0x47))),
       IcmpParseStatus::kOk, 4, false},
      {"v4 source quench", IpFamily::kV4,
       WithIpv4Header(RouteError(4, v4_probe)), IcmpParseStatus::kNotEchoReply,
       0, false},
      {"v4 redirect", IpFamily::kV4, WithIpv4Header(RouteError(5, v4_probe)),
       IcmpParseStatus::kNotEchoReply, 0, false},
      {"v4 own request seen on the way", IpFamily::kV4,
       WithIpv4Header(Echo(8, kId, 1)), IcmpParseStatus::kNotEchoReply, 0,
       false},
      {"v4 reply to someone else", IpFamily::kV4,
       WithIpv4Header(Echo(0, kId + 1, 1)), IcmpParseStatus::kWrongIdentifier,
       0, false},
      {"v4 error about someone else", IpFamily::kV4,
       WithIpv4Header(RouteError(11, WithIpv4Header(Echo(8, kId + 1, 3)))),
       IcmpParseStatus::kWrongIdentifier, 0, false},
      {"v4 error about a reply", IpFamily::kV4,
       WithIpv4Header(RouteError(3, WithIpv4Header(Echo(0, kId, 3)))),
       IcmpParseStatus::kWrongIdentifier, 0, false},
      {"v4 error about udp", IpFamily::kV4,
       WithIpv4Header(RouteError(3, WithIpv4Header(Echo(8, kId, 3), 0x45, 17))),
       IcmpParseStatus::kBadIpHeader, 0, false},
      {"v4 no ip header", IpFamily::kV4, Echo(0, kId, 5),
       IcmpParseStatus::kBadIpHeader, 0, false},
      {"v4 shorter than an ip header", IpFamily::kV4, Echo(0, kId, 5, 12),
       IcmpParseStatus::kTooShort, 0, false},
      {"v4 quote cut in its header", IpFamily::kV4,
       Truncate(WithIpv4Header(RouteError(11, v4_probe)), 20 + 8 + 12),
       IcmpParseStatus::kTooShort, 0, false},
      {"v4 quote cut in the echo", IpFamily::kV4,
       Truncate(WithIpv4Header(RouteError(11, v4_probe)), 20 + 8 + 20 + 6),
       IcmpParseStatus::kTooShort, 0, false},
      {"v6 reply", IpFamily::kV6, Echo(129, kId, 7), IcmpParseStatus::kOk, 7,
       true},
      {"v6 time exceeded", IpFamily::kV6, RouteError(3, v6_probe),
       IcmpParseStatus::kOk, 3, false},
      {"v6 unreachable", IpFamily::kV6, RouteError(1, v6_probe),
       IcmpParseStatus::kOk, 3, false},
      {"v6 packet too big", IpFamily::kV6, RouteError(2, v6_probe),
       IcmpParseStatus::kOk, 3, false},
      {"v6 neighbour solicitation", IpFamily::kV6, Echo(135, kId, 1),
       IcmpParseStatus::kNotEchoReply, 0, false},
      {"v6 own request", IpFamily::kV6, Echo(128, kId, 1),
       IcmpParseStatus::kNotEchoReply, 0, false},
      {"v6 error about udp", IpFamily::kV6,
       RouteError(1, WithIpv6Header(Echo(128, kId, 3), 17)),
       IcmpParseStatus::kBadIpHeader, 0, false},
      {"v6 error quoting ipv4", IpFamily::kV6, RouteError(3, v4_probe),
       IcmpParseStatus::kBadIpHeader, 0, false},
      {"v6 quote cut", IpFamily::kV6, Truncate(RouteError(3, v6_probe), 8 + 30),
       IcmpParseStatus::kTooShort, 0, false},
      {"v6 error about someone else", IpFamily::kV6,
       RouteError(3, WithIpv6Header(Echo(128, kId + 1, 3))),
       IcmpParseStatus::kWrongIdentifier, 0, false},
  };
  for (const RawCase& c : cases) {
    uint16_t sequence = 0xBEEF;
    bool destination = !c.want_destination;
    IcmpParseStatus got = ParseRawIcmp(c.family, c.bytes.data(), c.bytes.size(),
                                       kId, &sequence, &destination);
    EXPECT_EQ(c.want, got) << c.name << ": " << IcmpParseStatusName(got);
    if (c.want == IcmpParseStatus::kOk) {
      EXPECT_EQ(c.want_sequence, sequence) << c.name;
      EXPECT_EQ(c.want_destination, destination) << c.name;
    } else {
      EXPECT_EQ(0xBEEF, sequence) << c.name << ": written on failure";
    }
  }
}

// What the parsers must answer for `b`, worked out from the wire rules on
// their own: the oracle for the random rounds below.
struct Verdict {
  IcmpParseStatus status = IcmpParseStatus::kOk;
  uint16_t sequence = 0;
  bool destination = false;
};

uint16_t At16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// An echo message of type `want` at offset `at`.
Verdict ExpectEcho(const std::vector<uint8_t>& b, size_t at, uint8_t want) {
  Verdict v;
  if (b.size() < at + 8)
    v.status = IcmpParseStatus::kTooShort;
  else if (b[at] != want || b[at + 1] != 0)
    v.status = IcmpParseStatus::kNotEchoReply;
  else if (At16(b, at + 4) != kId)
    v.status = IcmpParseStatus::kWrongIdentifier;
  else
    v.sequence = At16(b, at + 6);
  return v;
}

// The offset past an IPv4 header holding ICMP at `at`, or the failure.
IcmpParseStatus ExpectIpv4(const std::vector<uint8_t>& b, size_t* at) {
  if (b.size() < *at + 20)
    return IcmpParseStatus::kTooShort;
  size_t ihl = (b[*at] & 0x0F) * 4u;
  if ((b[*at] >> 4) != 4 || ihl < 20)
    return IcmpParseStatus::kBadIpHeader;
  if (b.size() < *at + ihl)
    return IcmpParseStatus::kTooShort;
  if (b[*at + 9] != 1)
    return IcmpParseStatus::kBadIpHeader;
  *at += ihl;
  return IcmpParseStatus::kOk;
}

IcmpParseStatus ExpectIpv6(const std::vector<uint8_t>& b, size_t* at) {
  if (b.size() < *at + 40)
    return IcmpParseStatus::kTooShort;
  if ((b[*at] >> 4) != 6 || b[*at + 6] != 58)
    return IcmpParseStatus::kBadIpHeader;
  *at += 40;
  return IcmpParseStatus::kOk;
}

Verdict ExpectReply(IpFamily family, const std::vector<uint8_t>& b) {
  size_t at = 0;
  if (b.empty())
    return Verdict{IcmpParseStatus::kTooShort};
  if (family == IpFamily::kV4 && (b[0] >> 4) == 4) {
    IcmpParseStatus s = ExpectIpv4(b, &at);
    if (s != IcmpParseStatus::kOk)
      return Verdict{s};
  }
  return ExpectEcho(b, at, family == IpFamily::kV4 ? 0 : 129);
}

Verdict ExpectQueueEntry(IpFamily family, uint8_t origin, uint8_t type,
                         const std::vector<uint8_t>& b) {
  const bool v4 = family == IpFamily::kV4;
  if (origin != (v4 ? 2 : 3) || (v4 && (type == 4 || type == 5)))
    return Verdict{IcmpParseStatus::kIgnoredError};
  Verdict v = ExpectEcho(b, 0, v4 ? 8 : 128);
  if (v.status == IcmpParseStatus::kNotEchoReply)
    v.status = IcmpParseStatus::kWrongIdentifier;
  return v;
}

Verdict ExpectRaw(IpFamily family, const std::vector<uint8_t>& b) {
  const bool v4 = family == IpFamily::kV4;
  size_t at = 0;
  if (v4) {
    IcmpParseStatus s = ExpectIpv4(b, &at);
    if (s != IcmpParseStatus::kOk)
      return Verdict{s};
  }
  if (b.size() < at + 8)
    return Verdict{IcmpParseStatus::kTooShort};
  const uint8_t type = b[at];
  if (type == (v4 ? 0 : 129)) {
    Verdict v = ExpectEcho(b, at, type);
    v.destination = true;
    return v;
  }
  const bool error = v4 ? (type == 3 || type == 11 || type == 12) : type < 128;
  if (!error)
    return Verdict{IcmpParseStatus::kNotEchoReply};
  at += 8;
  IcmpParseStatus s = v4 ? ExpectIpv4(b, &at) : ExpectIpv6(b, &at);
  if (s != IcmpParseStatus::kOk)
    return Verdict{s};
  Verdict v = ExpectEcho(b, at, v4 ? 8 : 128);
  if (v.status == IcmpParseStatus::kNotEchoReply)
    v.status = IcmpParseStatus::kWrongIdentifier;
  return v;
}

// Packets near what the sockets deliver, then cut or bent at random, so that
// every branch of the parsers is reached, not only the first length check.
class PacketMaker {
 public:
  explicit PacketMaker(uint32_t seed) : rng_(seed) {}

  std::vector<uint8_t> Make(IpFamily family) {
    const bool v4 = family == IpFamily::kV4;
    std::vector<uint8_t> p;
    switch (Pick(4)) {
      case 0:  // noise
        p.resize(Pick(90));
        for (uint8_t& b : p)
          b = Byte();
        return p;
      case 1:  // an echo message
        p = Echo(Type(v4), Id(), Sequence(), 8 + Pick(16));
        break;
      default: {  // a route error quoting a probe
        std::vector<uint8_t> probe = Echo(Type(v4), Id(), Sequence(), 8 + Pick(9));
        probe = v4 || Pick(5) == 0 ? Ipv4(probe) : WithIpv6Header(probe, Chance(8) ? 17 : 58);
        p = RouteError(Type(v4), probe);
        break;
      }
    }
    if (v4 && Pick(4) != 0)
      p = Ipv4(p);
    if (Chance(4))
      p.resize(Pick(p.size() + 1));
    if (!p.empty() && Chance(5))
      p[Pick(p.size())] = Byte();
    return p;
  }

  uint8_t Byte() { return static_cast<uint8_t>(Pick(256)); }
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool Chance(size_t one_in) { return Pick(one_in) == 0; }

 private:
  uint8_t Type(bool v4) {
    static const uint8_t kV4Types[] = {0, 3, 4, 5, 8, 11, 12, 13};
    static const uint8_t kV6Types[] = {1, 2, 3, 4, 128, 129, 135, 136};
    if (Chance(10))
      return Byte();
    return v4 ? kV4Types[Pick(8)] : kV6Types[Pick(8)];
  }
  uint16_t Id() { return Chance(3) ? static_cast<uint16_t>(Pick(65536)) : kId; }
  uint16_t Sequence() { return static_cast<uint16_t>(Pick(65536)); }
  std::vector<uint8_t> Ipv4(const std::vector<uint8_t>& inner) {
    static const uint8_t kVersionIhl[] = {0x45, 0x45, 0x45, 0x46, 0x4F, 0x44, 0x65};
    return WithIpv4Header(inner, kVersionIhl[Pick(7)], Chance(6) ? 17 : 1);
  }

  std::mt19937 rng_;
};

TEST(IcmpPacketTest, RandomPacketsGetTheAnswersTheWireRulesGive) {
  PacketMaker maker(1234);
  std::map<std::string, int> ok;  // parser -> rounds it accepted
  constexpr int kRounds = 6000;
  for (int round = 0; round < kRounds; ++round) {
    for (IpFamily family : {IpFamily::kV4, IpFamily::kV6}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " v"
                                      << (family == IpFamily::kV4 ? 4 : 6));
      const std::vector<uint8_t> p = maker.Make(family);

      uint16_t sequence = 0xBEEF;
      Verdict want = ExpectReply(family, p);
      IcmpParseStatus got = ParseEchoReply(family, p.data(), p.size(), kId, &sequence);
      ASSERT_EQ(want.status, got) << "reply parser: " << IcmpParseStatusName(got);
      ASSERT_EQ(got == IcmpParseStatus::kOk ? want.sequence : 0xBEEF, sequence);
      if (got == IcmpParseStatus::kOk)
        ++ok["reply"];

      const uint8_t origin = static_cast<uint8_t>(1 + maker.Pick(3));
      const uint8_t type = static_cast<uint8_t>(maker.Pick(14));
      sequence = 0xBEEF;
      want = ExpectQueueEntry(family, origin, type, p);
      got = ParseErrorQueueEntry(family, origin, type, p.data(), p.size(), kId,
                                 &sequence);
      ASSERT_EQ(want.status, got) << "queue parser: " << IcmpParseStatusName(got);
      ASSERT_EQ(got == IcmpParseStatus::kOk ? want.sequence : 0xBEEF, sequence);
      if (got == IcmpParseStatus::kOk)
        ++ok["queue"];

      sequence = 0xBEEF;
      bool destination = maker.Chance(2);
      const bool before = destination;
      want = ExpectRaw(family, p);
      got = ParseRawIcmp(family, p.data(), p.size(), kId, &sequence, &destination);
      ASSERT_EQ(want.status, got) << "raw parser: " << IcmpParseStatusName(got);
      if (got == IcmpParseStatus::kOk) {
        ASSERT_EQ(want.sequence, sequence);
        ASSERT_EQ(want.destination, destination);
        ++ok[want.destination ? "raw reply" : "raw error"];
      } else {
        ASSERT_EQ(0xBEEF, sequence);
        ASSERT_EQ(before, destination);
      }
    }
  }
  // The rounds reached the accepting paths of every parser, often.
  for (const char* parser : {"reply", "queue", "raw reply", "raw error"})
    EXPECT_GE(ok[parser], kRounds / 200) << parser;
}

}  // namespace
}  // namespace zelk
