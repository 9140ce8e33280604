#include "modules/rtp_rtcp/source/rtp_sequence_number_map.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace {

using Info = RtpSequenceNumberMap::Info;

TEST(RtpSequenceNumberMapTest, FindsFramesAcrossTheWrap) {
  RtpSequenceNumberMap map(100);
  map.InsertFrame(65534, 3, 1000);  // 65534, 65535, 0
  map.InsertPacket(1, {2000, true, true});
  EXPECT_EQ(map.Get(65534), (Info{1000, true, false}));
  EXPECT_EQ(map.Get(65535), (Info{1000, false, false}));
  EXPECT_EQ(map.Get(0), (Info{1000, false, true}));
  EXPECT_EQ(map.Get(1), (Info{2000, true, true}));
  EXPECT_FALSE(map.Get(2));
  EXPECT_FALSE(map.Get(65533));
}

TEST(RtpSequenceNumberMapTest, KeepsOnlyTheNewest) {
  RtpSequenceNumberMap map(10);
  for (uint16_t i = 0; i < 25; ++i)
    map.InsertPacket(i, {i, true, true});
  EXPECT_EQ(map.AssociationCountForTesting(), 10u);
  EXPECT_FALSE(map.Get(14));
  EXPECT_EQ(map.Get(15)->timestamp, 15u);
  EXPECT_EQ(map.Get(24)->timestamp, 24u);
}

TEST(RtpSequenceNumberMapTest, GapsAreNotFound) {
  RtpSequenceNumberMap map(10);
  map.InsertPacket(10, {1, true, false});
  map.InsertPacket(13, {1, false, true});
  EXPECT_FALSE(map.Get(11));
  EXPECT_FALSE(map.Get(12));
  EXPECT_TRUE(map.Get(13));
}

TEST(RtpSequenceNumberMapTest, OlderNumberRestartsTheMap) {
  RtpSequenceNumberMap map(10);
  map.InsertPacket(100, {1, true, true});
  map.InsertPacket(50, {2, true, true});
  EXPECT_FALSE(map.Get(100));
  EXPECT_EQ(map.Get(50)->timestamp, 2u);
  map.InsertPacket(50, {3, true, true});  // the same number again
  EXPECT_EQ(map.Get(50)->timestamp, 3u);
  EXPECT_EQ(map.AssociationCountForTesting(), 1u);
}

TEST(RtpSequenceNumberMapTest, LargeMapNeverHoldsHalfTheSpace) {
  RtpSequenceNumberMap map(40000);
  for (uint32_t i = 0; i < 40000; ++i)
    map.InsertPacket(static_cast<uint16_t>(i), {i, true, true});
  EXPECT_LE(map.AssociationCountForTesting(), 0x8000u);
  EXPECT_FALSE(map.Get(0));  // long gone
  EXPECT_EQ(map.Get(39999 & 0xFFFF)->timestamp, 39999u);
}

}  // namespace
}  // namespace webrtc
