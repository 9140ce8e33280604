#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace rtcp {
namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
  const char* name;
  Bytes bytes;
  bool ok;
  size_t payload_size;
};

const Case kCases[] = {
    {"empty_body", {0x80, 0xC9, 0x00, 0x00}, true, 0},
    {"one_word", {0x81, 0xC9, 0x00, 0x01, 1, 2, 3, 4}, true, 4},
    {"padding_two", {0xA0, 0xCC, 0x00, 0x01, 1, 2, 0, 2}, true, 2},
    {"padding_whole_body", {0xA0, 0xCC, 0x00, 0x01, 0, 0, 0, 4}, true, 0},
    {"too_short", {0x80, 0xC9, 0x00}, false, 0},
    {"version_1", {0x40, 0xC9, 0x00, 0x00}, false, 0},
    {"length_past_end", {0x80, 0xC9, 0x00, 0x02, 1, 2, 3, 4}, false, 0},
    {"padding_on_empty", {0xA0, 0xC9, 0x00, 0x00}, false, 0},
    {"padding_count_zero", {0xA0, 0xC9, 0x00, 0x01, 1, 2, 3, 0}, false, 0},
    {"padding_count_past_body", {0xA0, 0xC9, 0x00, 0x01, 1, 2, 3, 5}, false, 0},
};

class CommonHeaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommonHeaderTest, Parses) {
  const Case& c = GetParam();
  CommonHeader header;
  ASSERT_EQ(header.Parse(c.bytes.data(), c.bytes.size()), c.ok);
  if (c.ok) {
    EXPECT_EQ(header.payload_size_bytes(), c.payload_size);
    EXPECT_EQ(header.packet_size(), c.bytes.size());
    EXPECT_EQ(header.type(), c.bytes[1]);
    EXPECT_EQ(header.count(), c.bytes[0] & 0x1F);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CommonHeaderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(CommonHeaderTest, StopsAtItsOwnLengthInACompound) {
  const Bytes two = {0x80, 0xC9, 0x00, 0x01, 1, 2, 3, 4, 0x80, 0xCA, 0x00, 0x00};
  CommonHeader header;
  ASSERT_TRUE(header.Parse(two.data(), two.size()));
  EXPECT_EQ(header.packet_size(), 8u);
}

}  // namespace
}  // namespace rtcp
}  // namespace webrtc
