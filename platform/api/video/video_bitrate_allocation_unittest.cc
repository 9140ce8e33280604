#include "api/video/video_bitrate_allocation.h"

#include <limits>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

TEST(VideoBitrateAllocationTest, SumsLayers) {
  VideoBitrateAllocation a;
  EXPECT_TRUE(a.SetBitrate(0, 0, 100000));
  EXPECT_TRUE(a.SetBitrate(0, 1, 50000));
  EXPECT_TRUE(a.SetBitrate(1, 0, 300000));
  EXPECT_EQ(a.GetSpatialLayerSum(0), 150000u);
  EXPECT_EQ(a.get_sum_bps(), 450000u);
  EXPECT_TRUE(a.SetBitrate(0, 1, 10000));
  EXPECT_EQ(a.get_sum_kbps(), 410u);
  EXPECT_TRUE(a.IsSpatialLayerUsed(1));
  EXPECT_FALSE(a.IsSpatialLayerUsed(2));
}

TEST(VideoBitrateAllocationTest, RefusesBadIndexAndOverflow) {
  VideoBitrateAllocation a;
  EXPECT_FALSE(a.SetBitrate(kMaxSpatialLayers, 0, 1));
  EXPECT_FALSE(a.SetBitrate(0, kMaxTemporalStreams, 1));
  EXPECT_TRUE(a.SetBitrate(0, 0, std::numeric_limits<uint32_t>::max()));
  EXPECT_FALSE(a.SetBitrate(1, 0, 1));
  EXPECT_EQ(a.get_sum_bps(), std::numeric_limits<uint32_t>::max());
  EXPECT_EQ(a.GetBitrate(9, 9), 0u);
}

}  // namespace
}  // namespace webrtc
