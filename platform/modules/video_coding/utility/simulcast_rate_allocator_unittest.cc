#include "modules/video_coding/utility/simulcast_rate_allocator.h"

#include <string>
#include <vector>

#include "api/media_frame_observers.h"
#include "gtest/gtest.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"
#include "rtc_base/named_observer_registry.h"
#include "rtc_base/test/log_line_sink.h"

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
  // The base layer at its target: with the upper layers off by
  // negotiation, the rest is left for nobody.
  EXPECT_EQ(150000u, a.GetSpatialLayerSum(0));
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

// 320x180 and 640x360, as a camera sends them at 15 fps.
VideoCodec TwoLayers() {
  VideoCodec codec;
  codec.codecType = kVideoCodecVP8;
  codec.numberOfSimulcastStreams = 2;
  codec.maxBitrate = 0;
  const int widths[] = {320, 640};
  const unsigned mins[] = {30, 150};
  const unsigned targets[] = {150, 500};
  const unsigned maxes[] = {200, 700};
  for (int i = 0; i < 2; ++i) {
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

struct Request {
  int32_t layers, pixels, reason;
  bool operator==(const Request& o) const {
    return layers == o.layers && pixels == o.pixels && reason == o.reason;
  }
};

class RecordingObserver : public LayerSwitchObserver {
 public:
  void OnLayerCountRequest(int32_t layer_count, int32_t pixel_count, int32_t reason) override {
    requests.push_back({layer_count, pixel_count, reason});
  }
  std::vector<Request> requests;
};

// The peer connection's simulcast switch of one id.
class SimulcastSwitch : public SwitchObserver {
 public:
  explicit SimulcastSwitch(uint32_t id) : name_("simulcastSwitch" + std::to_string(id)) {
    ObjectRegistry::RegisterTyped<SwitchObserver>(name_, this);
  }
  ~SimulcastSwitch() override { ObjectRegistry::Unregister(name_); }
  void OnVideoSwitch(bool, int) override {}
  void OnSimulcastSwitch(int layer, int type) override { calls.push_back({layer, type}); }
  std::vector<std::pair<int, int>> calls;

 private:
  const std::string name_;
};

using LineSink = rtc::test::LogLineSink;

class MonitorTest : public ::testing::Test {
 protected:
  MonitorTest() { clock_.AdvanceTime(5000); }
  void Setup(SimulcastRateAllocator& allocator, std::vector<int32_t> thresholds) {
    allocator.EnableLayerMonitor(true);
    allocator.SetLayerPixelThresholds(thresholds);
    allocator.SetLayerSwitchObserver(&observer_);
  }
  rtc::ScopedFakeClock clock_;
  RecordingObserver observer_;
};

TEST_F(MonitorTest, AnUnservedLayerIsDroppedAtTheNextDecision) {
  LineSink sink;
  SimulcastRateAllocator allocator(TwoLayers());
  Setup(allocator, {320 * 180, 640 * 360});
  SimulcastSwitch low(0x100), high(0x200);
  allocator.SetSwitchIds({0x100, 0x200});
  ASSERT_EQ(allocator.active_layer_count(), 2);
  // 100 kbps reaches only the base layer.
  allocator.GetAllocation(100000, 15);
  EXPECT_EQ(allocator.active_layer_count(), 1);
  EXPECT_EQ(observer_.requests, (std::vector<Request>{{1, -1, 1}}));
  EXPECT_EQ(sink.Count(" [SwitchLayers] : SwitchActiveLayer : 1"), 1);
  // Each id's switch learns the top layer left, for bandwidth.
  EXPECT_EQ(low.calls, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(high.calls, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(allocator.window_samples(), 0u);
}

TEST_F(MonitorTest, DecisionsAreAtLeastASecondApart) {
  SimulcastRateAllocator allocator(TwoLayers());
  Setup(allocator, {320 * 180, 640 * 360});
  allocator.SwitchActiveLayer(1, 1);
  for (int i = 0; i < 9; ++i) {
    clock_.AdvanceTime(111);
    allocator.GetAllocation(900000, 15);
  }
  EXPECT_TRUE(observer_.requests.empty());
  EXPECT_EQ(allocator.window_samples(), 9u);
  clock_.AdvanceTime(1);
  allocator.GetAllocation(900000, 15);
  // Left after the base layer's 150 kbps: 750 kbps on average, above the
  // 1.5 x 150 kbps a 480x270 upper layer needs.
  EXPECT_EQ(observer_.requests, (std::vector<Request>{{2, 480 * 270, 1}}));
  EXPECT_EQ(allocator.window_samples(), 0u);
  // The allocator waits for the answer; it does not switch by itself.
  EXPECT_EQ(allocator.active_layer_count(), 1);
}

TEST_F(MonitorTest, UpRequestOnlyWhenTheAverageCarriesTheLayer) {
  struct Case {
    uint32_t total_bps;
    bool asks;
  };
  // Base layer target 150 kbps; the upper layer needs more than 225 kbps left.
  const Case cases[] = {{370000, false}, {375000, false}, {376000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total_bps);
    RecordingObserver observer;
    SimulcastRateAllocator allocator(TwoLayers());
    allocator.EnableLayerMonitor(true);
    allocator.SetLayerPixelThresholds({320 * 180, 640 * 360});
    allocator.SetLayerSwitchObserver(&observer);
    allocator.SwitchActiveLayer(1, 1);
    clock_.AdvanceTime(1000);
    allocator.GetAllocation(c.total_bps, 15);
    EXPECT_EQ(observer.requests.size(), c.asks ? 1u : 0u);
  }
}

TEST_F(MonitorTest, ForceUpAfterNegotiationTurnsLayersBackOn) {
  SimulcastRateAllocator allocator(ThreeLayers());
  Setup(allocator, {320 * 180, 640 * 360, 1280 * 720});
  allocator.SwitchActiveLayer(1, 1);
  allocator.SetMultiLayerEnabled(false, 1);
  allocator.GetAllocation(400000, 30);
  allocator.SetMultiLayerEnabled(true, 0);  // another source: nothing
  allocator.GetAllocation(400000, 30);
  EXPECT_TRUE(observer_.requests.empty());
  allocator.SetMultiLayerEnabled(true, 1);
  // Within 999 ms of the last decision, and still asked at once.
  clock_.AdvanceTime(10);
  allocator.GetAllocation(400000, 30);
  EXPECT_EQ(observer_.requests, (std::vector<Request>{{2, 1280 * 720, 2}}));
  allocator.GetAllocation(400000, 30);
  EXPECT_EQ(observer_.requests.size(), 1u);
}

TEST_F(MonitorTest, SwitchToTheSameCountOnlyClearsTheWindow) {
  LineSink sink;
  SimulcastRateAllocator allocator(TwoLayers());
  Setup(allocator, {320 * 180, 640 * 360});
  SimulcastSwitch sw(0x100);
  allocator.SetSwitchIds({0x100});
  allocator.SwitchActiveLayer(2, 1);
  allocator.GetAllocation(900000, 15);
  ASSERT_EQ(allocator.window_samples(), 1u);
  allocator.SwitchActiveLayer(2, 1);
  EXPECT_EQ(allocator.window_samples(), 0u);
  EXPECT_EQ(allocator.window_sum_bps(), 0u);
  EXPECT_EQ(sink.Count("[SwitchLayers]"), 0);
  EXPECT_TRUE(sw.calls.empty());
  // A switch for another reason tells no peer connection.
  allocator.SwitchActiveLayer(1, 2);
  EXPECT_EQ(allocator.active_layer_count(), 1);
  EXPECT_TRUE(sw.calls.empty());
}

// Every layer on: the decision only starts a new window.
TEST_F(MonitorTest, WindowIsClearedAtEveryDecision) {
  SimulcastRateAllocator allocator(TwoLayers());
  Setup(allocator, {320 * 180, 640 * 360});
  allocator.SwitchActiveLayer(2, 1);
  clock_.AdvanceTime(500);
  allocator.GetAllocation(900000, 15);
  EXPECT_EQ(allocator.window_samples(), 1u);
  clock_.AdvanceTime(500);
  allocator.GetAllocation(900000, 15);
  EXPECT_EQ(allocator.window_samples(), 0u);
  EXPECT_TRUE(observer_.requests.empty());
}

// A second of samples at high rates is beyond 32 bits; the average stays
// right.
TEST_F(MonitorTest, WindowSumsIn64Bits) {
  SimulcastRateAllocator allocator(TwoLayers());
  Setup(allocator, {320 * 180, 640 * 360});
  allocator.SwitchActiveLayer(1, 1);
  const uint32_t total = 4000000000u;
  for (int i = 0; i < 3; ++i)
    allocator.GetAllocation(total, 15);
  EXPECT_EQ(allocator.window_sum_bps(), 3ull * (total - 150000));
  clock_.AdvanceTime(1000);
  allocator.GetAllocation(total, 15);
  EXPECT_EQ(observer_.requests, (std::vector<Request>{{2, 480 * 270, 1}}));
}

}  // namespace
}  // namespace webrtc
