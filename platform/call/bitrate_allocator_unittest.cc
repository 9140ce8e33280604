/*
 * Checks how a BitrateAllocator divides an estimate among its tracks, what each track is told and
 * which limits are reported. The tests register fake observers, feed in estimates and read back
 * what the fakes kept. Tracks are usually added before the estimate under test. Where several
 * estimates follow each other their order matters, because a paused track needs more to resume
 * than a running one needs to go on.
 */
#include "call/bitrate_allocator.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "modules/congestion_controller/test/send_side_bwe_simulation.h"

namespace webrtc {
namespace {

// Keeps the latest update and estimate for the test to read, and answers with protection_share_ of
// the target. A share of 0.5 turns a target of 400000 into an answer of 200000; the default share
// of 0 always answers 0.
class FakeObserver : public BitrateAllocatorObserver {
 public:
  uint32_t OnBitrateUpdated(const BitrateAllocationUpdate& update) override {
    last_update_ = update;
    ++updates_;
    return static_cast<uint32_t>(update.target_bitrate_bps * protection_share_);
  }
  void OnNetworkEstimate(const TargetTransferRate& estimate) override {
    last_estimate_bps_ = estimate.target_rate_bps;
  }
  BitrateAllocationUpdate last_update_;
  int updates_ = 0;
  // No test sends an estimate of -1, so the row with a zero estimate still proves that the
  // callback ran.
  int64_t last_estimate_bps_ = -1;
  double protection_share_ = 0.0;
};

class RecordingLimitObserver : public BitrateAllocatorLimitObserver {
 public:
  void OnAllocationLimitsChanged(const BitrateAllocationLimits& limits) override {
    limits_ = limits;
    ++calls_;
  }
  BitrateAllocationLimits limits_;
  int calls_ = 0;
};

// The stable rate equals the target rate, so a table row needs only one number. Tests that care
// about the other fields overwrite them afterwards.
TargetTransferRate Estimate(int64_t bps) {
  TargetTransferRate msg;
  msg.target_rate_bps = bps;
  msg.stable_target_rate_bps = bps;
  msg.round_trip_time_ms = 50;
  msg.bwe_period_ms = 3000;
  return msg;
}

struct TrackSpec {
  uint32_t min_bps;
  uint32_t max_bps;
  bool enforce_min;
  int64_t priority_bitrate_bps;
  double bitrate_priority;
};

// expected_bps needs one entry per track, in the order the tracks are added; the loop indexes it
// without checking its length.
struct AllocationCase {
  const char* name;
  std::vector<TrackSpec> tracks;
  int64_t estimate_bps;
  std::vector<int64_t> expected_bps;
};

// With priorities 1 and 3 at 600000, the minimums take 200000 and the other 400000 splits into
// 100000 and 300000. With the full track at 1000000, each would get 100000 + 400000, but the first
// stops at 300000 and its spare 200000 moves to the second. With the priority bitrate, the tracks
// are first lifted to 400000 and 50000, then the last 150000 is halved.
TEST(BitrateAllocatorTest, AllocationTable) {
  // In the surplus row the maximums use 400000 of 1000000. An even 300000 more for each would give
  // 400000 and 600000, but a track stops at twice its maximum, so the first gets 200000 and 200000
  // of the estimate stays unused.
  const AllocationCase cases[] = {
      {"one track inside its range", {{100000, 1500000, true, 0, 1}}, 200000, {200000}},
      {"enforced minimum, never above the estimate", {{100000, 1500000, true, 0, 1}}, 50000,
       {50000}},
      {"beyond max: up to twice the max", {{100000, 1500000, true, 0, 1}}, 5000000, {3000000}},
      {"shares follow bitrate priority",
       {{100000, 1000000, true, 0, 1}, {100000, 1000000, true, 0, 3}}, 600000, {200000, 400000}},
      {"a full track's share goes to the others",
       {{100000, 300000, true, 0, 1}, {100000, 1000000, true, 0, 1}}, 1000000, {300000, 700000}},
      {"low rate: the first non-enforced track keeps its min and the rest",
       {{100000, 1000000, false, 0, 1}, {100000, 1000000, false, 0, 1}}, 150000, {150000, 0}},
      {"priority bitrate served before the shares",
       {{50000, 1000000, true, 400000, 1}, {50000, 1000000, true, 0, 1}}, 600000,
       {475000, 125000}},
      {"surplus over all maxima spread evenly",
       {{0, 100000, true, 0, 1}, {0, 300000, true, 0, 1}}, 1000000, {200000, 600000}},
      {"zero estimate pauses everyone",
       {{100000, 1000000, true, 0, 1}, {0, 1000000, true, 0, 1}}, 0, {0, 0}},
  };
  for (const AllocationCase& c : cases) {
    // A new allocator for each row, so that no paused state or earlier estimate carries over.
    BitrateAllocator allocator(nullptr);
    std::vector<std::unique_ptr<FakeObserver>> observers;
    for (const TrackSpec& spec : c.tracks) {
      // The allocator is given raw pointers. Held through unique_ptr, the fakes stay in place when
      // the vector grows and moves its elements.
      observers.push_back(std::make_unique<FakeObserver>());
      MediaStreamAllocationConfig config;
      config.min_bitrate_bps = spec.min_bps;
      config.max_bitrate_bps = spec.max_bps;
      config.enforce_min_bitrate = spec.enforce_min;
      config.priority_bitrate_bps = spec.priority_bitrate_bps;
      config.bitrate_priority = spec.bitrate_priority;
      allocator.AddObserver(observers.back().get(), config);
    }
    allocator.OnNetworkEstimateChanged(Estimate(c.estimate_bps));
    for (size_t i = 0; i < observers.size(); ++i) {
      EXPECT_EQ(observers[i]->last_update_.target_bitrate_bps, c.expected_bps[i])
          << c.name << ", track " << i;
      EXPECT_EQ(observers[i]->last_estimate_bps_, c.estimate_bps) << c.name;
    }
  }
}

// A paused track needs its 100000 minimum plus 20000 of headroom. So 90000 pauses it, 110000 and
// 119999 are above the minimum but still too low, and 125000 resumes it with the whole estimate.
TEST(BitrateAllocatorTest, PausedTrackResumesOnlyWithHeadroom) {
  BitrateAllocator allocator(nullptr);
  FakeObserver observer;
  MediaStreamAllocationConfig config;
  config.min_bitrate_bps = 100000;
  config.max_bitrate_bps = 1000000;
  config.enforce_min_bitrate = false;
  allocator.AddObserver(&observer, config);
  const struct {
    int64_t estimate;
    int64_t expected;
  } steps[] = {{200000, 200000}, {90000, 0}, {110000, 0}, {119999, 0}, {125000, 125000}};
  for (const auto& s : steps) {
    allocator.OnNetworkEstimateChanged(Estimate(s.estimate));
    EXPECT_EQ(observer.last_update_.target_bitrate_bps, s.expected) << s.estimate;
  }
  // The pause and the resume that ends it are both counted.
  EXPECT_EQ(allocator.num_pause_events(), 2);
}

// With half of the target reported as protection, the resume threshold is 120000 * 1.5 = 180000,
// which lies between the 170000 and 185000 tried below.
TEST(BitrateAllocatorTest, ProtectionRaisesTheResumeThreshold) {
  BitrateAllocator allocator(nullptr);
  FakeObserver observer;
  observer.protection_share_ = 0.5;  // half of each share is protection
  MediaStreamAllocationConfig config;
  config.min_bitrate_bps = 100000;
  config.max_bitrate_bps = 1000000;
  config.enforce_min_bitrate = false;
  allocator.AddObserver(&observer, config);
  allocator.OnNetworkEstimateChanged(Estimate(400000));
  allocator.OnNetworkEstimateChanged(Estimate(50000));
  // If the track is not paused here, the resume checks below would prove nothing, so the test
  // stops.
  ASSERT_EQ(observer.last_update_.target_bitrate_bps, 0);
  // 100 k min + 20 k headroom, then half of that again for protection.
  allocator.OnNetworkEstimateChanged(Estimate(170000));
  EXPECT_EQ(observer.last_update_.target_bitrate_bps, 0);
  allocator.OnNetworkEstimateChanged(Estimate(185000));
  EXPECT_EQ(observer.last_update_.target_bitrate_bps, 185000);
}

TEST(BitrateAllocatorTest, UpdateCarriesTheNetworkConditions) {
  BitrateAllocator allocator(nullptr);
  FakeObserver observer;
  MediaStreamAllocationConfig config;
  config.min_bitrate_bps = 30000;
  config.max_bitrate_bps = 2000000;
  allocator.AddObserver(&observer, config);
  // The values set here all differ from one another, so an update filled from the wrong field
  // would show.
  TargetTransferRate msg = Estimate(500000);
  msg.stable_target_rate_bps = 400000;
  msg.loss_rate_ratio = 0.1;
  msg.round_trip_time_ms = 123;
  msg.bwe_period_ms = 4567;
  msg.cwnd_reduce_ratio = 0.25;
  allocator.OnNetworkEstimateChanged(msg);
  const BitrateAllocationUpdate& u = observer.last_update_;
  EXPECT_EQ(u.target_bitrate_bps, 500000);
  EXPECT_EQ(u.stable_target_bitrate_bps, 400000);
  // 0.1 * 255 is 25.5, which rounds to 26, and 26 / 256 is 0.1015625, so the ratio does not come
  // back as exactly 0.1.
  EXPECT_DOUBLE_EQ(u.packet_loss_ratio, 26 / 256.0);  // 0.1 as a fraction of 255
  EXPECT_EQ(u.round_trip_time_ms, 123);
  EXPECT_EQ(u.bwe_period_ms, 4567);
  EXPECT_DOUBLE_EQ(u.cwnd_reduce_ratio, 0.25);
}

// The start bitrate is the last non-zero estimate, 300000 at first, divided among the tracks. An
// observer that is not registered counts as one more: with only a registered, b would start at
// 300000 / 2 = 150000, and at 450000 once 900000 is set.
TEST(BitrateAllocatorTest, StartBitrates) {
  BitrateAllocator allocator(nullptr);
  FakeObserver a, b;
  EXPECT_EQ(allocator.GetStartBitrate(&a), 300000);
  MediaStreamAllocationConfig config;
  config.min_bitrate_bps = 10000;
  config.max_bitrate_bps = 1000000;
  allocator.AddObserver(&a, config);
  // No estimate yet: told 0, start from the last non-zero estimate.
  EXPECT_EQ(a.updates_, 1);
  EXPECT_EQ(a.last_update_.target_bitrate_bps, 0);
  EXPECT_EQ(allocator.GetStartBitrate(&a), 300000);
  EXPECT_EQ(allocator.GetStartBitrate(&b), 150000);
  allocator.SetLastNonZeroBitrate(900000);
  EXPECT_EQ(allocator.GetStartBitrate(&b), 450000);
  allocator.OnNetworkEstimateChanged(Estimate(600000));
  EXPECT_EQ(allocator.GetStartBitrate(&a), 600000);
  // A track added later gets its share at once.
  allocator.AddObserver(&b, config);
  EXPECT_EQ(a.last_update_.target_bitrate_bps, 300000);
  EXPECT_EQ(b.last_update_.target_bitrate_bps, 300000);
  allocator.RemoveObserver(&b);
  allocator.RemoveObserver(&b);  // twice is harmless
  EXPECT_EQ(allocator.GetStartBitrate(&b), 300000);
}

TEST(BitrateAllocatorTest, StoresRemoteExpectedBitrateAndStreamRole) {
  BitrateAllocator allocator(nullptr);
  EXPECT_EQ(allocator.remote_expected_bitrate_bps(), 0);
  EXPECT_FALSE(allocator.stream_role());
  allocator.SetRemoteExpectedBitrate(800000);
  allocator.SetStreamRole(true);
  EXPECT_EQ(allocator.remote_expected_bitrate_bps(), 800000);
  EXPECT_TRUE(allocator.stream_role());
}

// Before any estimate only the enforced audio minimum of 16000 counts, and the maximums add up to
// 64000 + 2000000. Once 1000000 lets video run, its minimum of 50000 is counted too.
TEST(BitrateAllocatorTest, ReportsAllocationLimits) {
  RecordingLimitObserver limits;
  BitrateAllocator allocator(&limits);
  FakeObserver audio, video;
  MediaStreamAllocationConfig audio_config;
  audio_config.min_bitrate_bps = 16000;
  audio_config.max_bitrate_bps = 64000;
  audio_config.media_kind = MediaKind::kAudio;
  audio_config.ssrcs = {11};
  MediaStreamAllocationConfig video_config;
  video_config.min_bitrate_bps = 50000;
  video_config.max_bitrate_bps = 2000000;
  video_config.pad_up_bitrate_bps = 100000;
  video_config.enforce_min_bitrate = false;
  video_config.media_kind = MediaKind::kVideo;
  video_config.ssrcs = {21, 22};
  allocator.AddObserver(&audio, audio_config);
  allocator.AddObserver(&video, video_config);
  EXPECT_EQ(limits.limits_.min_allocatable_rate_bps, 16000);
  EXPECT_EQ(limits.limits_.max_padding_rate_bps, 100000);
  EXPECT_EQ(limits.limits_.max_allocatable_rate_bps, 2064000);
  allocator.OnNetworkEstimateChanged(Estimate(1000000));
  EXPECT_EQ(limits.limits_.min_allocatable_rate_bps, 16000 + 50000);
  // A paused track pads no more.
  allocator.OnNetworkEstimateChanged(Estimate(20000));
  EXPECT_EQ(video.last_update_.target_bitrate_bps, 0);
  EXPECT_EQ(limits.limits_.max_padding_rate_bps, 0);
  const int calls = limits.calls_;
  allocator.OnNetworkEstimateChanged(Estimate(20000));
  EXPECT_EQ(limits.calls_, calls);  // unchanged limits are not re-reported
}

TEST(BitrateAllocatorTest, SharesTheEstimateOfASimulatedBottleneck) {
  // The congestion controller's targets over a 1 Mbps link drive the
  // allocator; audio keeps its range, video takes the rest.
  BitrateAllocator allocator(nullptr);
  FakeObserver audio, video;
  MediaStreamAllocationConfig audio_config;
  audio_config.min_bitrate_bps = 16000;
  audio_config.max_bitrate_bps = 64000;
  audio_config.media_kind = MediaKind::kAudio;
  MediaStreamAllocationConfig video_config;
  video_config.min_bitrate_bps = 50000;
  video_config.max_bitrate_bps = 2500000;
  video_config.enforce_min_bitrate = false;
  video_config.media_kind = MediaKind::kVideo;
  allocator.AddObserver(&audio, audio_config);
  allocator.AddObserver(&video, video_config);

  test::SendSideBweSimulation::Config config;
  config.link.capacity_bps = 1000000;
  config.controller.start_bitrate_bps = 300000;
  test::SendSideBweSimulation sim(config);
  // Set before RunFor, or no estimate would reach the tracks. The lambda holds the allocator by
  // reference, which works because the allocator is declared before the simulation and so outlives
  // it.
  sim.SetTargetCallback(
      [&allocator](const TargetTransferRate& t) { allocator.OnNetworkEstimateChanged(t); });
  sim.RunFor(40000);
  const int64_t audio_bps = audio.last_update_.target_bitrate_bps;
  const int64_t video_bps = video.last_update_.target_bitrate_bps;
  // Audio at its full 64000 and video above 600000 together mean that the target has climbed from
  // the 300000 start to more than 664000.
  EXPECT_EQ(audio_bps, 64000);
  EXPECT_GT(video_bps, 600000);
  EXPECT_LE(audio_bps + video_bps, sim.target_bps());
  EXPECT_EQ(audio.last_estimate_bps_, sim.target_bps());
}

}  // namespace
}  // namespace webrtc
