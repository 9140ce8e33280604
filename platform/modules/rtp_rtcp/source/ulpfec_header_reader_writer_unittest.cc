#include "modules/rtp_rtcp/source/ulpfec_header_reader_writer.h"

#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

// Laid out by hand from RFC 5109 sections 7.3 and 7.4.
// E=0 L=0 P=1 X=0 CC=2 | M=1 PT=96 | SN base 0x1234 | TS 0xDEADBEEF |
// length recovery 0x0102 | protection length 8 | mask 0xA000 (base+0,
// base+2) | 8 XOR bytes.
const std::vector<uint8_t> kShortMaskPacket = {0x22, 0xE0, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF,
                                               0x01, 0x02, 0x00, 0x08, 0xA0, 0x00, 1,    2,
                                               3,    4,    5,    6,    7,    8};
// L=1, X=1 CC=0 | M=0 PT=100 | SN base 0xFFF0 | TS 1 | length recovery 0 |
// protection length 2 | 48-bit mask with bits 0, 16 and 47.
const std::vector<uint8_t> kLongMaskPacket = {0x50, 0x64, 0xFF, 0xF0, 0x00, 0x00, 0x00,
                                              0x01, 0x00, 0x00, 0x00, 0x02, 0x80, 0x00,
                                              0x80, 0x00, 0x00, 0x01, 0xAA, 0xBB};

TEST(UlpfecHeaderFormatTest, ReadsShortMaskFromRfcLayout) {
  UlpfecHeaderFormat format;
  FecHeader h;
  ASSERT_EQ(format.Read(kShortMaskPacket.data(), kShortMaskPacket.size(), &h),
            FecParseError::kNone);
  EXPECT_EQ(h.recovery_byte0, 0x22);
  EXPECT_EQ(h.recovery_byte1, 0xE0);
  EXPECT_EQ(h.seq_num_base, 0x1234);
  EXPECT_EQ(h.timestamp_recovery, 0xDEADBEEFu);
  EXPECT_EQ(h.length_recovery, 0x0102);
  EXPECT_EQ(h.protection_length, 8u);
  EXPECT_EQ(h.header_size, 14u);
  EXPECT_EQ(h.protected_offsets, (std::vector<uint16_t>{0, 2}));
}

TEST(UlpfecHeaderFormatTest, ReadsLongMaskFromRfcLayout) {
  UlpfecHeaderFormat format;
  FecHeader h;
  ASSERT_EQ(format.Read(kLongMaskPacket.data(), kLongMaskPacket.size(), &h), FecParseError::kNone);
  EXPECT_EQ(h.recovery_byte0, 0x10);
  EXPECT_EQ(h.recovery_byte1, 0x64);
  EXPECT_EQ(h.seq_num_base, 0xFFF0);
  EXPECT_EQ(h.header_size, 18u);
  EXPECT_EQ(h.protection_length, 2u);
  EXPECT_EQ(h.protected_offsets, (std::vector<uint16_t>{0, 16, 47}));
}

TEST(UlpfecHeaderFormatTest, WriterMatchesRfcLayout) {
  struct Case {
    const std::vector<uint8_t>* packet;
    size_t span;
  };
  UlpfecHeaderFormat format;
  for (const Case& c : {Case{&kShortMaskPacket, 3}, Case{&kLongMaskPacket, 48}}) {
    FecHeader h;
    ASSERT_EQ(format.Read(c.packet->data(), c.packet->size(), &h), FecParseError::kNone);
    ASSERT_EQ(format.HeaderSize(c.span), h.header_size);
    std::vector<uint8_t> out(h.header_size, 0xFF);
    format.Write(h, c.span, out.data());
    EXPECT_EQ(out, std::vector<uint8_t>(c.packet->begin(), c.packet->begin() + h.header_size));
  }
}

TEST(UlpfecHeaderFormatTest, RefusesMalformedHeaders) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    FecParseError want;
  };
  std::vector<uint8_t> extension_bit = kShortMaskPacket;
  extension_bit[0] |= 0x80;
  std::vector<uint8_t> empty_mask = kShortMaskPacket;
  empty_mask[12] = empty_mask[13] = 0;
  std::vector<uint8_t> long_truncated(kLongMaskPacket.begin(), kLongMaskPacket.begin() + 16);
  std::vector<uint8_t> short_payload(kShortMaskPacket.begin(), kShortMaskPacket.end() - 1);
  std::vector<uint8_t> huge_length = kShortMaskPacket;
  huge_length[10] = huge_length[11] = 0xFF;
  const Case cases[] = {
      {"empty", {}, FecParseError::kTooShort},
      {"13 bytes", std::vector<uint8_t>(kShortMaskPacket.begin(), kShortMaskPacket.begin() + 13),
       FecParseError::kTooShort},
      {"E bit", extension_bit, FecParseError::kUnsupported},
      {"empty mask", empty_mask, FecParseError::kEmptyMask},
      {"long mask cut", long_truncated, FecParseError::kTruncatedMask},
      {"payload short", short_payload, FecParseError::kPayloadTooShort},
      {"huge length", huge_length, FecParseError::kPayloadTooShort},
  };
  UlpfecHeaderFormat format;
  for (const Case& c : cases) {
    FecHeader h;
    EXPECT_EQ(format.Read(c.bytes.data(), c.bytes.size(), &h), c.want) << c.name;
  }
}

}  // namespace
}  // namespace webrtc
