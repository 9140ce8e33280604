// The allocator's adaptation rules: audio retransmissions off the estimate,
// small video closed at low rates, audio first while video is off.
#include <memory>
#include <string>
#include <vector>

#include "api/media_frame_observers.h"
#include "call/bitrate_allocator.h"
#include "gtest/gtest.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"
#include "rtc_base/named_observer_registry.h"
#include "rtc_base/test/log_line_sink.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

// Drives the allocator with fake time and fake collaborators and checks what it hands out. The
// fixture tests set field trials, build an allocator, add tracks and then feed estimates, so
// shares arrive in the observers, on/off decisions in the registered switches and status text in
// the log sink. The order matters, because trials are read at construction and log lines are
// counted only while a sink exists. Two table tests skip this path and call the static sharing
// function directly with hand-made tracks and options.
constexpr char kAdaptionTrials[] = "Zelk-CustomizeVideoAdaption/Enabled/";
constexpr char kAllTrials[] = "Zelk-CustomizeVideoAdaption/Enabled/Zelk-AudioAdaption/Enabled/";
// 129600 pixels against 230400 below. The tests need the first to count as small enough to close
// and the second as too large, so the size limit has to stay between them.
constexpr int64_t kSmallPixels = 480 * 270;
constexpr int64_t kLargePixels = 640 * 360;

// Keeps just the latest update, so a test sees the final share and not the ones before it. It
// reports no protection bitrate, and its pixel count stays at -1, meaning unknown or not video,
// until a test sets it.
class Observer : public BitrateAllocatorObserver {
 public:
  uint32_t OnBitrateUpdated(const BitrateAllocationUpdate& update) override {
    last = update;
    return 0;
  }
  uint32_t GetRetransmissionBitrateBps() const override { return nack_bps; }
  int64_t GetFramePixelCount() const override { return pixels; }
  BitrateAllocationUpdate last;
  uint32_t nack_bps = 0;
  int64_t pixels = -1;
};

// Stands in for the peer connection's switch of one SSRC.
class Switch : public SwitchObserver {
 public:
  // The name has to carry the same SSRC as the track's config, since the registry name is the only
  // link between this object and the allocator under test.
  explicit Switch(uint32_t ssrc) : name_("videoSwitch" + std::to_string(ssrc)) {
    ObjectRegistry::RegisterTyped<SwitchObserver>(name_, this);
  }
  // The registry outlives each test and holds a raw pointer. Several tests reuse SSRC 100, so the
  // entry must go before the next switch registers under that name.
  ~Switch() override { ObjectRegistry::Unregister(name_); }
  void OnVideoSwitch(bool enabled, int type) override {
    calls.push_back(enabled);
    EXPECT_EQ(type, BitrateAllocator::kSwitchReasonBitrate);
  }
  void OnSimulcastSwitch(int, int) override {}
  // One entry per call, not per state change seen by the test, so a repeated "off" would show up
  // as an extra element and fail the comparisons.
  std::vector<bool> calls;

 private:
  const std::string name_;
};

using LineSink = rtc::test::LogLineSink;

// Field trials are process-wide, so the destructor resets them to keep one case from leaking into
// the next. WebRTC keeps the pointer instead of copying the text, so the string must outlive this
// object; the callers pass literals and constants. Create it before the allocator.
class ScopedTrials {
 public:
  explicit ScopedTrials(const char* trials) { field_trial::InitFieldTrialsFromString(trials); }
  ~ScopedTrials() { field_trial::InitFieldTrialsFromString(nullptr); }
};

// Leaves the minimum enforced, the config's default, so audio keeps it even when the estimate
// falls short.
MediaStreamAllocationConfig Audio(uint32_t min_bps, uint32_t max_bps) {
  MediaStreamAllocationConfig config;
  config.min_bitrate_bps = min_bps;
  config.max_bitrate_bps = max_bps;
  config.media_kind = MediaKind::kAudio;
  config.ssrcs = {1};
  return config;
}

MediaStreamAllocationConfig Video(uint32_t ssrc) {
  MediaStreamAllocationConfig config;
  config.min_bitrate_bps = 30000;
  config.max_bitrate_bps = 2000000;
  // Lets the share drop to 0 when the 30000 minimum cannot be met. The tests that expect a video
  // share of 0 at low rates rely on this.
  config.enforce_min_bitrate = false;
  config.media_kind = MediaKind::kVideo;
  config.ssrcs = {ssrc};
  return config;
}

class AdaptationTest : public ::testing::Test {
 protected:
  // One estimate every 100 ms, as the controller sends them.
  void Feed(BitrateAllocator& allocator, int64_t bps, int64_t duration_ms) {
    // The end is exclusive: 5000 ms gives 50 estimates, at 0 to 4900 ms, and 100 ms gives exactly
    // one. The clock moves after each estimate, so back-to-back calls keep the 100 ms spacing
    // without a gap or a doubled timestamp.
    for (int64_t t = 0; t < duration_ms; t += 100) {
      TargetTransferRate msg;
      msg.at_time_ms = rtc::TimeMillis();
      msg.target_rate_bps = msg.stable_target_rate_bps = bps;
      msg.round_trip_time_ms = 40;
      allocator.OnNetworkEstimateChanged(msg);
      clock_.AdvanceTime(100);
    }
  }
  // While it exists, rtc::TimeMillis() returns fake time, so seconds of estimates run at once and
  // averages come out the same on each run.
  rtc::ScopedFakeClock clock_;
};

TEST_F(AdaptationTest, TrialsAreReadAtConstruction) {
  struct Case {
    const char* trials;
    bool video_adaption, can_close, audio_adaption;
  };
  // The third row shows the user control trial overriding an enabled adaptation while closing
  // stays allowed; the fourth shows that closing and audio adaptation have trials of their own.
  const Case cases[] = {
      {"", false, true, false},
      {"Zelk-CustomizeVideoAdaption/Enabled/", true, true, false},
      {"Zelk-CustomizeVideoAdaption/Enabled/Zelk-UserControlVideoAdaption/Disabled/", false, true,
       false},
      {"Zelk-VideoCanbeClosed/Disabled/Zelk-AudioAdaption/Enabled/", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trials);
    ScopedTrials trials(c.trials);
    // Has to exist before the allocator, because the line counted below is logged by the
    // constructor.
    LineSink sink;
    BitrateAllocator allocator(nullptr);
    EXPECT_EQ(allocator.video_adaption_enabled(), c.video_adaption);
    EXPECT_EQ(allocator.video_can_be_closed(), c.can_close);
    EXPECT_EQ(allocator.audio_adaption_enabled(), c.audio_adaption);
    EXPECT_EQ(sink.Count(std::string("[bitrate allocator] BitrateAllocator::BitrateAllocator() "
                                     "enable_video_adaption:") +
                         (c.video_adaption ? "1" : "0") + ", enable_video_can_be_closed_:" +
                         (c.can_close ? "1" : "0") + ",enable_audio_adaption_:" +
                         (c.audio_adaption ? "1" : "0")),
              1);
  }
}

TEST_F(AdaptationTest, LargeVideoIsNeverClosed) {
  ScopedTrials trials(kAdaptionTrials);
  BitrateAllocator allocator(nullptr);
  Observer video;
  video.pixels = kLargePixels;
  Switch sw(100);
  allocator.AddObserver(&video, Video(100));
  // The same 40000 closes a small track in the next test, so the picture size alone makes the
  // difference here.
  Feed(allocator, 40000, 10000);
  EXPECT_TRUE(sw.calls.empty());
  EXPECT_EQ(video.last.target_bitrate_bps, 40000);
}

TEST_F(AdaptationTest, SmallVideoClosesOnceAndReopensAt75k) {
  ScopedTrials trials(kAdaptionTrials);
  LineSink sink;
  BitrateAllocator allocator(nullptr);
  Observer video;
  video.pixels = kSmallPixels;
  Switch sw(100);
  allocator.AddObserver(&video, Video(100));
  Feed(allocator, 40000, 5000);
  // A single entry after 50 low estimates: the switch is told once, not again for each estimate.
  EXPECT_EQ(sw.calls, std::vector<bool>{false});
  EXPECT_EQ(sink.Count("[adaption] bitrate is low 50k, close video,avg_bitrate:40000,vector_size:1,"),
            1);
  EXPECT_EQ(sink.Count("[adaption] video switch to false"), 1);
  EXPECT_EQ(video.last.target_bitrate_bps, 0);
  EXPECT_EQ(video.last.stable_target_bitrate_bps, 0);
  // Between the two thresholds: stays closed.
  Feed(allocator, 60000, 10000);
  EXPECT_EQ(sw.calls, std::vector<bool>{false});
  // The 5 s average climbs to 75 kbps only once the 60 kbps samples age out.
  Feed(allocator, 75000, 4500);
  EXPECT_EQ(sw.calls, std::vector<bool>{false});
  Feed(allocator, 75000, 1000);
  EXPECT_EQ(sw.calls, (std::vector<bool>{false, true}));
  EXPECT_EQ(sink.Count("[adaption] video switch to true"), 1);
  EXPECT_EQ(video.last.target_bitrate_bps, 75000);
}

class PaddingLimits : public BitrateAllocatorLimitObserver {
 public:
  void OnAllocationLimitsChanged(const BitrateAllocationLimits& limits) override {
    padding_bps = limits.max_padding_rate_bps;
  }
  // Starts at -1 so that a reported 0 can be told from never having been notified.
  int64_t padding_bps = -1;
};

// A closed track sends nothing, so the estimate would never learn the path
// has room to reopen it: while closed, the pacer may pad up to the
// reopening rate, and only then. A large track at the same rate is never
// closed and asks for nothing.
TEST_F(AdaptationTest, ClosedVideoLetsThePacerPadUpToTheReopeningRate) {
  ScopedTrials trials(kAdaptionTrials);
  PaddingLimits limits;
  BitrateAllocator allocator(&limits);
  Observer small, large;
  small.pixels = kSmallPixels;
  Switch sw(100);
  allocator.AddObserver(&small, Video(100));
  Feed(allocator, 300000, 1000);
  // The video config asks for no padding itself, so any padding seen later comes from the closed
  // state.
  EXPECT_EQ(limits.padding_bps, 0);
  // Must run long enough for the 300000 samples to stop holding the 5 s average up, or the track
  // would not close yet.
  Feed(allocator, 40000, 5000);
  ASSERT_EQ(sw.calls, std::vector<bool>{false});
  EXPECT_EQ(limits.padding_bps, VideoCloseCheck::kReopenAtBps);
  Feed(allocator, 100000, 6000);
  ASSERT_EQ(sw.calls, (std::vector<bool>{false, true}));
  EXPECT_EQ(limits.padding_bps, 0);
  // Takes the small track out, so that the limits checked at the end depend on the large one
  // alone.
  allocator.RemoveObserver(&small);
  large.pixels = kLargePixels;
  allocator.AddObserver(&large, Video(200));
  Feed(allocator, 40000, 6000);
  EXPECT_EQ(limits.padding_bps, 0);
}

// Each video track has its own ring, decision and switch state: a closed
// small track and an open large one never toggle each other.
TEST_F(AdaptationTest, TwoVideoTracksKeepTheirOwnState) {
  ScopedTrials trials(kAdaptionTrials);
  BitrateAllocator allocator(nullptr);
  Observer small, large;
  small.pixels = kSmallPixels;
  large.pixels = kLargePixels;
  Switch small_switch(100), large_switch(200);
  allocator.AddObserver(&small, Video(100));
  allocator.AddObserver(&large, Video(200));
  // Minimum and priority are equal, so an even split gives each track 40000. That is under the 50k
  // closing rate, yet only the small one may close.
  Feed(allocator, 80000, 3000);
  EXPECT_EQ(small_switch.calls, std::vector<bool>{false});
  EXPECT_TRUE(large_switch.calls.empty());
  EXPECT_EQ(small.last.target_bitrate_bps, 0);
  EXPECT_GT(large.last.target_bitrate_bps, 0);
}

TEST_F(AdaptationTest, AudioRetransmissionComesOffTheEstimate) {
  struct Case {
    const char* trials;
    uint32_t nack_bps;
    bool with_audio;
    int64_t shared_bps;
  };
  // The first row is 200000 - 20000 = 180000. In the second, retransmissions exceed the whole
  // estimate, and the 16000 still shared is the audio minimum. The last row has the same 20000 to
  // deduct but no adaptation trial, so nothing comes off.
  const Case cases[] = {
      {kAdaptionTrials, 20000, true, 180000},
      {kAdaptionTrials, 250000, true, 16000},
      {kAdaptionTrials, 0, false, 200000},
      {"", 20000, true, 200000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trials << " nack " << c.nack_bps);
    ScopedTrials trials(c.trials);
    BitrateAllocator allocator(nullptr);
    Observer audio, video;
    audio.nack_bps = c.nack_bps;
    video.pixels = kLargePixels;
    if (c.with_audio)
      allocator.AddObserver(&audio, Audio(16000, 64000));
    allocator.AddObserver(&video, Video(100));
    Feed(allocator, 200000, 100);
    EXPECT_EQ(audio.last.target_bitrate_bps + video.last.target_bitrate_bps, c.shared_bps);
  }
}

TEST_F(AdaptationTest, UserSvcAndScreenRoleTurnAdaptationOffForGood) {
  struct Case {
    const char* name;
    void (*apply)(BitrateAllocator&);
    bool adaption_stays;
  };
  // The "svc 1 then 0" row checks that the switch-off is one-way: a later 0 must not bring
  // adaptation back.
  const Case cases[] = {
      {"svc 1", [](BitrateAllocator& a) { a.SetUserEnableSvc(1); }, false},
      {"svc 1 then 0", [](BitrateAllocator& a) { a.SetUserEnableSvc(1); a.SetUserEnableSvc(0); },
       false},
      {"svc 0", [](BitrateAllocator& a) { a.SetUserEnableSvc(0); }, true},
      {"svc 2", [](BitrateAllocator& a) { a.SetUserEnableSvc(2); }, true},
      {"screen", [](BitrateAllocator& a) { a.SetStreamRole(true); }, false},
      {"camera", [](BitrateAllocator& a) { a.SetStreamRole(false); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTrials trials(kAdaptionTrials);
    BitrateAllocator allocator(nullptr);
    c.apply(allocator);
    EXPECT_EQ(allocator.video_adaption_enabled(), c.adaption_stays);
    EXPECT_EQ(allocator.video_can_be_closed(), c.adaption_stays);
    Observer audio, video;
    audio.nack_bps = 20000;
    video.pixels = kSmallPixels;
    Switch sw(100);
    allocator.AddObserver(&audio, Audio(16000, 64000));
    allocator.AddObserver(&video, Video(100));
    // 60000 cannot keep a small video open beside audio: after the 20000 of retransmissions and
    // the 16000 audio minimum, 24000 is left. A switch call therefore shows that adaptation is
    // still on.
    Feed(allocator, 60000, 6000);
    EXPECT_EQ(sw.calls.empty(), !c.adaption_stays);
    if (!c.adaption_stays) {
      // With adaptation off, the 20000 is not deducted and the full estimate is shared.
      EXPECT_EQ(audio.last.target_bitrate_bps + video.last.target_bitrate_bps, 60000);
    }
  }
}

TEST(AudioFirstAllocationTest, Table) {
  using Track = BitrateAllocator::AllocatableTrack;
  Observer a, v1, v2;
  // Each call builds a fresh track whose allocated bitrate is -1, so no row starts from an earlier
  // share. The observer's address identifies the track in the result.
  auto audio = [&] { return Track{&a, Audio(16000, 32000)}; };
  auto video = [](Observer* o) { return Track{o, Video(100)}; };
  struct Case {
    const char* name;
    std::vector<Track> tracks;
    int64_t bitrate;
    std::vector<int64_t> expected;
  };
  // Expected values follow the order of the tracks in the row. For 74000, the 10000 reserve leaves
  // 64000, audio takes its 32000 maximum and video gets 32000. Two video tracks get 16000 each,
  // below their 30000 minimum, so that minimum does not pause them in this mode.
  const Case cases[] = {
      {"within the reserve: nothing", {audio(), video(&v1)}, 9000, {0, 0}},
      {"audio listed first", {audio(), video(&v1)}, 74000, {32000, 32000}},
      // Audio is served first whatever the order, so the whole stays within
      // the estimate.
      {"video listed first", {video(&v1), audio()}, 74000, {32000, 32000}},
      {"audio under its maximum takes the rest", {audio(), video(&v1)}, 30000, {20000, 0}},
      {"two video tracks share the rest", {video(&v1), audio(), video(&v2)}, 74000,
       {16000, 32000, 16000}},
  };
  BitrateAllocator::AllocationOptions options;
  options.audio_first = true;
  options.audio_adaption = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BitrateAllocator::Allocation allocation =
        BitrateAllocator::AllocateBitrates(c.tracks, c.bitrate, options);
    int64_t sum = 0;
    for (size_t i = 0; i < c.tracks.size(); ++i) {
      EXPECT_EQ(allocation.at(c.tracks[i].observer), c.expected[i]) << i;
      sum += allocation.at(c.tracks[i].observer);
    }
    EXPECT_LE(sum, c.bitrate);
  }
}

TEST(AudioAdaptionAllocationTest, AudioStartsAtItsMaximum) {
  using Track = BitrateAllocator::AllocatableTrack;
  Observer a, v;
  const std::vector<Track> tracks = {Track{&a, Audio(16000, 40000)}, Track{&v, Video(100)}};
  BitrateAllocator::AllocationOptions options;
  options.audio_adaption = true;
  struct Case {
    int64_t bitrate;
    int64_t audio, video;
  };
  // Normal rate: audio at its maximum, video the rest; low rate: audio
  // min(max, what is there) before video.
  const Case cases[] = {{200000, 40000, 160000}, {50000, 40000, 0}, {30000, 30000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitrate);
    const BitrateAllocator::Allocation allocation =
        BitrateAllocator::AllocateBitrates(tracks, c.bitrate, options);
    EXPECT_EQ(allocation.at(&a), c.audio);
    EXPECT_EQ(allocation.at(&v), c.video);
  }
}

TEST_F(AdaptationTest, AudioFirstWhileVideoIsOffAndStatusLines) {
  // Needs both trials: video adaptation to close the track, and audio adaptation to serve audio
  // first while it is closed.
  ScopedTrials trials(kAllTrials);
  LineSink sink;
  BitrateAllocator allocator(nullptr);
  Observer audio, video;
  video.pixels = kSmallPixels;
  Switch sw(100);
  allocator.AddObserver(&audio, Audio(16000, 32000));
  allocator.AddObserver(&video, Video(100));
  // 30 kbps: audio below its maximum (squeezed, reported once) and the
  // video closes; from then on audio gets what is left after the reserve.
  Feed(allocator, 30000, 1000);
  EXPECT_EQ(sw.calls, std::vector<bool>{false});
  EXPECT_EQ(audio.last.target_bitrate_bps, 20000);
  EXPECT_EQ(video.last.target_bitrate_bps, 0);
  EXPECT_EQ(sink.Count("status: 1, bandwidth: 30000, bw_audio: 30000, bw_video: 0"), 1);
  // Counts the bare prefix, so a second status line with other numbers would also fail the test.
  EXPECT_EQ(sink.Count("status: "), 1);
  // Plenty again: audio at its maximum, the video reopens.
  Feed(allocator, 500000, 6000);
  EXPECT_EQ(sw.calls, (std::vector<bool>{false, true}));
  EXPECT_EQ(audio.last.target_bitrate_bps, 32000);
  EXPECT_GT(video.last.target_bitrate_bps, 0);
}

TEST_F(AdaptationTest, PeriodicEstimateLineAndPauseHistogram) {
  ScopedTrials trials(kAdaptionTrials);
  LineSink sink;
  {
    BitrateAllocator allocator(nullptr);
    Observer audio;
    audio.nack_bps = 4000;
    allocator.AddObserver(&audio, Audio(16000, 32000));
    clock_.AdvanceTime(6000);
    Feed(allocator, 100000, 11000);
    // Once past 5 s since the last line (at 6 s, 11.1 s and 16.2 s).
    EXPECT_EQ(sink.Count("[QOE][ADAPTION] Current BWE 100000, audio:64000, audio nack:4000, "
                         "video:0, lose:0, rtt:40"),
              3);
  }
  EXPECT_EQ(sink.Count("WebRTC.Call.NumberOfPauseEvents sample 0"), 1);
}

}  // namespace
}  // namespace webrtc
