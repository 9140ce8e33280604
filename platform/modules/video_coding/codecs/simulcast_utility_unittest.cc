#include "modules/video_coding/codecs/simulcast_utility.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace {

VideoCodec ThreeLayers() {
  VideoCodec codec;
  codec.numberOfSimulcastStreams = 3;
  const int sizes[3][2] = {{320, 180}, {640, 360}, {1280, 720}};
  const unsigned rates[3][3] = {{30, 150, 200}, {150, 500, 700}, {600, 1200, 2500}};
  for (int i = 0; i < 3; ++i) {
    codec.simulcastStream[i].width = sizes[i][0];
    codec.simulcastStream[i].height = sizes[i][1];
    codec.simulcastStream[i].minBitrate = rates[i][0];
    codec.simulcastStream[i].targetBitrate = rates[i][1];
    codec.simulcastStream[i].maxBitrate = rates[i][2];
  }
  return codec;
}

TEST(SimulcastUtilityTest, ValidatesLayers) {
  VideoCodec codec = ThreeLayers();
  EXPECT_EQ(SimulcastUtility::NumberOfSimulcastStreams(codec), 3);
  EXPECT_TRUE(SimulcastUtility::ValidSimulcastParameters(codec, 3));
  codec.simulcastStream[1].width = 600;  // other aspect ratio
  EXPECT_FALSE(SimulcastUtility::ValidSimulcastParameters(codec, 3));
  codec = ThreeLayers();
  codec.simulcastStream[2].numberOfTemporalLayers = 3;
  EXPECT_FALSE(SimulcastUtility::ValidSimulcastParameters(codec, 3));
  EXPECT_EQ(SimulcastUtility::NumberOfSimulcastStreams(VideoCodec()), 1);
}

struct AllocationCase {
  uint32_t total_kbps;
  uint32_t want_kbps[3];
};

class AllocateBitrateTest : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(AllocateBitrateTest, FillsLowLayersFirst) {
  const AllocationCase& c = GetParam();
  VideoBitrateAllocation a = SimulcastUtility::AllocateBitrate(ThreeLayers(), c.total_kbps * 1000);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.GetSpatialLayerSum(i), c.want_kbps[i] * 1000) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, AllocateBitrateTest,
                         ::testing::Values(AllocationCase{100, {100, 0, 0}},
                                           AllocationCase{250, {150, 0, 0}},
                                           AllocationCase{400, {150, 250, 0}},
                                           AllocationCase{1000, {150, 500, 0}},
                                           AllocationCase{1500, {150, 500, 850}},
                                           AllocationCase{5000, {150, 500, 2500}}));

TEST(SimulcastUtilityTest, SingleStreamIsClamped) {
  VideoCodec codec;
  codec.minBitrate = 50;
  codec.maxBitrate = 800;
  EXPECT_EQ(SimulcastUtility::AllocateBitrate(codec, 2000000).get_sum_bps(), 800000u);
  EXPECT_EQ(SimulcastUtility::AllocateBitrate(codec, 10000).get_sum_bps(), 50000u);
  EXPECT_EQ(SimulcastUtility::AllocateBitrate(codec, 0).get_sum_bps(), 0u);
}

}  // namespace
}  // namespace webrtc
