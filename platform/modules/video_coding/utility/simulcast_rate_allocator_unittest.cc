#include "modules/video_coding/utility/simulcast_rate_allocator.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

// Three layers as a 1280x720 send would have them (kbps).
VideoCodec ThreeLayers() {
  VideoCodec codec;
  codec.codecType = kVideoCodecVP8;
  codec.numberOfSimulcastStreams = 3;
  codec.maxBitrate = 0;
  const int widths[] = {320, 640, 1280};
  const unsigned mins[] = {30, 150, 600};
  const unsigned targets[] = {150, 500, 2000};
  const unsigned maxes[] = {200, 700, 2500};
  for (int i = 0; i < 3; ++i) {
    SimulcastStream& s = codec.simulcastStream[i];
    s.width = widths[i];
    s.height = widths[i] * 9 / 16;
    s.minBitrate = mins[i];
    s.targetBitrate = targets[i];
    s.maxBitrate = maxes[i];
    s.numberOfTemporalLayers = 1;
  }
  return codec;
}

struct Case {
  const char* what;
  uint32_t total_kbps;
  std::vector<uint32_t> expected_kbps;  // per stream
};

TEST(SimulcastRateAllocatorTest, SplitsTotalOverLayersTable) {
  const Case cases[] = {
      {"nothing", 0, {0, 0, 0}},
      {"below lowest min still feeds the lowest", 20, {20, 0, 0}},
      {"lowest up to target", 100, {100, 0, 0}},
      {"second not reached: top-up of lowest to max", 200, {200, 0, 0}},
      {"second needs min plus headroom", 150 + 170, {200, 0, 0}},
      {"second on", 150 + 180, {150, 180, 0}},
      {"second to target", 650, {150, 500, 0}},
      {"second topped up to max", 850, {150, 700, 0}},
      {"third on with headroom", 650 + 720, {150, 500, 720}},
      {"all at target", 2650, {150, 500, 2000}},
      {"top gets up to its max", 3150, {150, 500, 2500}},
      {"beyond every max is capped", 9000, {150, 500, 2500}},
  };
  for (const Case& c : cases) {
    SimulcastRateAllocator allocator(ThreeLayers());
    VideoBitrateAllocation a = allocator.GetAllocation(c.total_kbps * 1000, 30);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(c.expected_kbps[i] * 1000, a.GetSpatialLayerSum(i)) << c.what << " layer " << i;
  }
}

TEST(SimulcastRateAllocatorTest, LayerThatWasOnNeedsNoHeadroom) {
  SimulcastRateAllocator allocator(ThreeLayers());
  EXPECT_EQ(180000u, allocator.GetAllocation(330000, 30).GetSpatialLayerSum(1));
  // Once on, the layer stays on down to its plain minimum.
  EXPECT_EQ(150000u, allocator.GetAllocation(300000, 30).GetSpatialLayerSum(1));
  EXPECT_EQ(0u, allocator.GetAllocation(290000, 30).GetSpatialLayerSum(1));
  // And off again it needs the headroom once more.
  EXPECT_EQ(0u, allocator.GetAllocation(310000, 30).GetSpatialLayerSum(1));
}

TEST(SimulcastRateAllocatorTest, InactiveLayerIsSkipped) {
  VideoCodec codec = ThreeLayers();
  codec.simulcastStream[1].active = false;
  SimulcastRateAllocator allocator(codec);
  VideoBitrateAllocation a = allocator.GetAllocation(150000 + 720000, 30);
  EXPECT_EQ(150000u, a.GetSpatialLayerSum(0));
  EXPECT_FALSE(a.IsSpatialLayerUsed(1));
  EXPECT_EQ(720000u, a.GetSpatialLayerSum(2));
}

TEST(SimulcastRateAllocatorTest, StableRateDecidesWhetherALayerTurnsOn) {
  SimulcastRateAllocator allocator(ThreeLayers());
  VideoBitrateAllocation a =
      allocator.Allocate(VideoBitrateAllocationParameters(1000000, 200000, 30));
  // The stable part only covers layer 0, so layer 0 takes everything up to
  // its maximum.
  EXPECT_EQ(200000u, a.GetSpatialLayerSum(0));
  EXPECT_FALSE(a.IsSpatialLayerUsed(1));
}

TEST(SimulcastRateAllocatorTest, SingleStreamClampsToCodecMaxAndSplitsTemporal) {
  VideoCodec codec;
  codec.codecType = kVideoCodecVP8;
  codec.minBitrate = 30;
  codec.maxBitrate = 1000;
  codec.VP8()->numberOfTemporalLayers = 3;
  SimulcastRateAllocator allocator(codec);
  VideoBitrateAllocation a = allocator.GetAllocation(2000000, 30);
  EXPECT_EQ(1000000u, a.get_sum_bps());
  EXPECT_EQ(400000u, a.GetBitrate(0, 0));
  EXPECT_EQ(200000u, a.GetBitrate(0, 1));
  EXPECT_EQ(400000u, a.GetBitrate(0, 2));
  // Odd totals lose nothing to rounding.
  EXPECT_EQ(333333u, allocator.GetAllocation(333333, 30).get_sum_bps());
}

TEST(SimulcastRateAllocatorTest, InactiveCodecGetsNothing) {
  VideoCodec codec = ThreeLayers();
  codec.active = false;
  SimulcastRateAllocator allocator(codec);
  EXPECT_EQ(0u, allocator.GetAllocation(3000000, 30).get_sum_bps());
}

TEST(SimulcastRateAllocatorTest, MultiLayerSwitchOnlyFromNegotiation) {
  SimulcastRateAllocator allocator(ThreeLayers());
  allocator.SetMultiLayerEnabled(false, 0);  // other sources change nothing
  EXPECT_TRUE(allocator.GetAllocation(2650000, 30).IsSpatialLayerUsed(2));
  allocator.SetMultiLayerEnabled(false, 1);
  VideoBitrateAllocation a = allocator.GetAllocation(2650000, 30);
  EXPECT_EQ(200000u, a.GetSpatialLayerSum(0));
  EXPECT_FALSE(a.IsSpatialLayerUsed(1));
  allocator.SetMultiLayerEnabled(true, 1);
  EXPECT_TRUE(allocator.GetAllocation(2650000, 30).IsSpatialLayerUsed(2));
}

TEST(SimulcastRateAllocatorTest, MonitorLimitsToActiveLayerCount) {
  SimulcastRateAllocator allocator(ThreeLayers());
  allocator.EnableLayerMonitor(true);
  allocator.SwitchActiveLayer(2, 1);
  EXPECT_EQ(2, allocator.active_layer_count());
  VideoBitrateAllocation a = allocator.GetAllocation(2650000, 30);
  EXPECT_EQ(150000u, a.GetSpatialLayerSum(0));
  EXPECT_EQ(700000u, a.GetSpatialLayerSum(1));
  EXPECT_FALSE(a.IsSpatialLayerUsed(2));
  allocator.SwitchActiveLayer(9, 1);  // clamped to the stream count
  EXPECT_EQ(3, allocator.active_layer_count());
}

}  // namespace
}  // namespace webrtc
