#include "modules/rtp_rtcp/source/flexfec_header_reader_writer.h"

#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

// Laid out by hand from draft-ietf-payload-flexible-fec-scheme-03, flexible
// mask (R=0, F=0), one SSRC. Common part: P=0 X=1 CC=0 | M=0 PT=100 |
// length recovery 0x00AB | TS 0x01020304 | SSRCCount 1, reserved |
// SSRC 0x11223344 | SN base 0x0010.
std::vector<uint8_t> Common() {
  return {0x10, 0x64, 0x00, 0xAB, 0x01, 0x02, 0x03, 0x04, 0x01,
          0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x00, 0x10};
}
std::vector<uint8_t> WithMask(std::vector<uint8_t> mask, size_t payload = 2) {
  std::vector<uint8_t> out = Common();
  out.insert(out.end(), mask.begin(), mask.end());
  for (size_t i = 0; i < payload; ++i)
    out.push_back(static_cast<uint8_t>(0xA0 + i));
  return out;
}

struct GoldenCase {
  const char* name;
  std::vector<uint8_t> mask;
  size_t header_size;
  std::vector<uint16_t> offsets;
  size_t span;
};

std::vector<GoldenCase> GoldenCases() {
  return {
      // k=1 ends a 15-bit mask: bits for base+0 and base+14.
      {"mask 0-14", {0xC0, 0x01}, 20, {0, 14}, 15},
      // k=0, then k=1 with the 31 bits of base+15..45: base+15 and base+45.
      {"mask 15-45", {0x00, 0x00, 0xC0, 0x00, 0x00, 0x01}, 24, {15, 45}, 46},
      // k=0, k=0, then k=1 with the 63 bits of base+46..108.
      {"mask 46-108",
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
       32,
       {46, 108},
       109},
      // Bits in every part.
      {"all parts",
       {0x40, 0x00, 0x40, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       32,
       {0, 15, 46},
       109},
  };
}

TEST(FlexfecHeaderFormatTest, ReadsDraftLayout) {
  FlexfecHeaderFormat format;
  for (const GoldenCase& c : GoldenCases()) {
    std::vector<uint8_t> packet = WithMask(c.mask);
    FecHeader h;
    ASSERT_EQ(format.Read(packet.data(), packet.size(), &h), FecParseError::kNone) << c.name;
    EXPECT_EQ(h.recovery_byte0, 0x10) << c.name;
    EXPECT_EQ(h.recovery_byte1, 0x64) << c.name;
    EXPECT_EQ(h.length_recovery, 0x00AB) << c.name;
    EXPECT_EQ(h.timestamp_recovery, 0x01020304u) << c.name;
    EXPECT_EQ(h.protected_ssrc, 0x11223344u) << c.name;
    EXPECT_EQ(h.seq_num_base, 0x0010) << c.name;
    EXPECT_EQ(h.header_size, c.header_size) << c.name;
    EXPECT_EQ(h.protection_length, 2u) << c.name;
    EXPECT_EQ(h.protected_offsets, c.offsets) << c.name;
  }
}

TEST(FlexfecHeaderFormatTest, WriterMatchesDraftLayout) {
  FlexfecHeaderFormat format;
  for (const GoldenCase& c : GoldenCases()) {
    std::vector<uint8_t> packet = WithMask(c.mask);
    FecHeader h;
    ASSERT_EQ(format.Read(packet.data(), packet.size(), &h), FecParseError::kNone);
    ASSERT_EQ(format.HeaderSize(c.span), c.header_size) << c.name;
    std::vector<uint8_t> out(c.header_size, 0xFF);
    format.Write(h, c.span, out.data());
    EXPECT_EQ(out, std::vector<uint8_t>(packet.begin(), packet.begin() + c.header_size)) << c.name;
  }
}

TEST(FlexfecHeaderFormatTest, RefusesMalformedHeaders) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    FecParseError want;
  };
  std::vector<uint8_t> r_bit = WithMask({0xC0, 0x01});
  r_bit[0] |= 0x80;
  std::vector<uint8_t> f_bit = WithMask({0xC0, 0x01});
  f_bit[0] |= 0x40;
  std::vector<uint8_t> two_ssrcs = WithMask({0xC0, 0x01});
  two_ssrcs[8] = 2;
  std::vector<uint8_t> no_ssrc = WithMask({0xC0, 0x01});
  no_ssrc[8] = 0;
  const Case cases[] = {
      {"empty", {}, FecParseError::kTooShort},
      {"19 bytes", std::vector<uint8_t>(19, 0), FecParseError::kTooShort},
      {"R bit", r_bit, FecParseError::kUnsupported},
      {"F bit", f_bit, FecParseError::kUnsupported},
      {"two SSRCs", two_ssrcs, FecParseError::kUnsupported},
      {"no SSRC", no_ssrc, FecParseError::kUnsupported},
      {"second part cut", WithMask({0x00, 0x01, 0x80}, 0), FecParseError::kTruncatedMask},
      {"third part cut", WithMask({0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80}, 0),
       FecParseError::kTruncatedMask},
      {"no k bit at the end",
       WithMask({0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0}, 0),
       FecParseError::kUnsupported},
      {"empty mask", WithMask({0x80, 0x00}), FecParseError::kEmptyMask},
  };
  FlexfecHeaderFormat format;
  for (const Case& c : cases) {
    FecHeader h;
    EXPECT_EQ(format.Read(c.bytes.data(), c.bytes.size(), &h), c.want) << c.name;
  }
}

}  // namespace
}  // namespace webrtc
