#include "modules/rtp_rtcp/source/frame_marking_extension.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;

FrameMarking Marking(bool s, bool e, bool i, bool d, bool b, uint8_t tid, uint8_t lid, uint8_t tl0,
                     uint8_t extra) {
  FrameMarking m;
  m.start_of_frame = s;
  m.end_of_frame = e;
  m.independent_frame = i;
  m.discardable_frame = d;
  m.base_layer_sync = b;
  m.temporal_id = tid;
  m.layer_id = lid;
  m.tl0_pic_idx = tl0;
  m.extra = extra;
  return m;
}

constexpr uint8_t kNo = FrameMarking::kNoId;

struct Case {
  const char* name;
  FrameMarking marking;
  Bytes bytes;
};

const Case kCases[] = {
    {"three_bytes", Marking(true, false, true, false, false, 2, 0, 7, 0), {0xA2, 0x00, 0x07}},
    {"four_bytes_with_extra", Marking(true, false, true, false, false, 2, 0, 7, 5),
     {0xA2, 0x00, 0x07, 0x05}},
    {"one_byte_no_layers", Marking(true, true, false, false, false, kNo, kNo, 0, 0), {0xC0}},
    {"one_byte_all_flags", Marking(true, true, true, true, false, kNo, kNo, 0, 0), {0xF0}},
    {"base_layer_sync_tid_7", Marking(false, true, false, true, true, 7, 3, 255, 0),
     {0x5F, 0x03, 0xFF}},
};

class FrameMarkingTableTest : public ::testing::TestWithParam<Case> {};

TEST_P(FrameMarkingTableTest, WritesAndReadsTheSameBytes) {
  const Case& c = GetParam();
  ASSERT_EQ(FrameMarkingExtension::ValueSize(c.marking), c.bytes.size());
  Bytes written(c.bytes.size());
  ASSERT_TRUE(FrameMarkingExtension::Write(written.data(), written.size(), c.marking));
  EXPECT_EQ(written, c.bytes);
  FrameMarking parsed;
  ASSERT_TRUE(FrameMarkingExtension::Parse(c.bytes.data(), c.bytes.size(), &parsed));
  EXPECT_EQ(parsed, c.marking);
}

INSTANTIATE_TEST_SUITE_P(Golden, FrameMarkingTableTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(FrameMarkingTest, OneByteFormParsesWithoutLayers) {
  const uint8_t bytes[] = {0xF8};  // B and TID bits are not read from one byte
  FrameMarking parsed;
  ASSERT_TRUE(FrameMarkingExtension::Parse(bytes, 1, &parsed));
  EXPECT_FALSE(parsed.base_layer_sync);
  EXPECT_EQ(parsed.temporal_id, kNo);
  EXPECT_EQ(parsed.layer_id, kNo);
  EXPECT_EQ(parsed.tl0_pic_idx, 0);
}

TEST(FrameMarkingTest, OtherLengthsDoNotParse) {
  const uint8_t bytes[5] = {0xA2, 0x00, 0x07, 0x05, 0x01};
  FrameMarking parsed;
  for (size_t size : {0u, 2u, 5u})
    EXPECT_FALSE(FrameMarkingExtension::Parse(bytes, size, &parsed)) << size;
}

TEST(FrameMarkingTest, RefusesTemporalIdPastSeven) {
  FrameMarking m = Marking(true, false, false, false, false, 9, 0, 0, 0);
  uint8_t out[4] = {};
  EXPECT_FALSE(FrameMarkingExtension::Write(out, FrameMarkingExtension::ValueSize(m), m));
}

TEST(FrameMarkingTest, LayerIdWithoutTemporalIdWritesTheLowBits) {
  FrameMarking m = Marking(true, false, false, false, false, kNo, 1, 4, 0);
  uint8_t out[3] = {};
  ASSERT_EQ(FrameMarkingExtension::ValueSize(m), 3u);
  ASSERT_TRUE(FrameMarkingExtension::Write(out, 3, m));
  EXPECT_EQ(out[0], 0x87);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[2], 4);
}

TEST(FrameMarkingTest, RefusesAWrongBufferSize) {
  FrameMarking m = Marking(true, false, false, false, false, 1, 0, 0, 0);
  uint8_t out[4] = {};
  EXPECT_FALSE(FrameMarkingExtension::Write(out, 4, m));
}

}  // namespace
}  // namespace webrtc
