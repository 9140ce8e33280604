/*
 * Drives VideoStreamAdapter through steps down and up, and checks the limits it hands out, the
 * step counters and the statuses that refuse a step. A test feeds frame size and rate into a state
 * provider, asks the adapter for an adaptation, applies it and reads what the listener last
 * recorded. Asking and applying are separate calls, so an adaptation can be refused, or go stale
 * in between. The table test and the test without input build their own provider and adapter and
 * leave the fixture's pair alone.
 */
#include "call/adaptation/video_stream_adapter.h"

#include <optional>
#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

// Keeps only the latest update, so a test that cares about an intermediate step has to check it
// before applying the next one.
class RecordingListener : public VideoSourceRestrictionsListener {
 public:
  void OnVideoSourceRestrictionsUpdated(VideoSourceRestrictions restrictions,
                                        const VideoAdaptationCounters& counters,
                                        rtc::scoped_refptr<Resource>, int usage_state) override {
    last = restrictions;
    last_counters = counters;
    last_usage = usage_state;
    // The count tells an update that repeats the same restrictions from no update at all.
    ++calls;
  }
  VideoSourceRestrictions last;
  VideoAdaptationCounters last_counters;
  // -1 means that no update has arrived yet; the tests apply with 1 or 2.
  int last_usage = -1;
  int calls = 0;
};

class VideoStreamAdapterTest : public ::testing::Test {
 protected:
  VideoStreamAdapterTest() : adapter_(&input_) {
    adapter_.AddRestrictionsListener(&listener_);
    input_.OnHasInputChanged(true);
  }
  void Input(int pixels, int fps) {
    input_.OnFrameSizeObserved(pixels);
    input_.OnFrameRateObserved(fps);
  }
  // Stands before adapter_ because members are built in declaration order and the adapter's
  // constructor takes its address.
  VideoStreamInputStateProvider input_;
  VideoStreamAdapter adapter_;
  RecordingListener listener_;
};

// The two limits are compared only when status is kValid; there an empty one means the step must
// leave that dimension unlimited.
struct DownCase {
  const char* what;
  DegradationPreference preference;
  int pixels;
  int fps;
  Adaptation::Status status;
  std::optional<size_t> max_pixels;
  std::optional<double> max_fps;
};

TEST_F(VideoStreamAdapterTest, OneDownStepPerPreferenceTable) {
  // 1280 * 720 is 921600 pixels, and three fifths of that is 552960. The smallest size row starts
  // at 57600, the default min_pixels_per_frame, where a step to 34560 would fall below it.
  const DownCase cases[] = {
      {"framerate kept: 3/5 of the pixels", DegradationPreference::MAINTAIN_FRAMERATE, 1280 * 720,
       30, Adaptation::Status::kValid, 552960, std::nullopt},
      {"resolution kept: 2/3 of the rate", DegradationPreference::MAINTAIN_RESOLUTION, 1280 * 720,
       30, Adaptation::Status::kValid, std::nullopt, 20.0},
      {"balanced, large frame: rate to 24", DegradationPreference::BALANCED, 1280 * 720, 30,
       Adaptation::Status::kValid, std::nullopt, 24.0},
      {"balanced, rate already low: resolution", DegradationPreference::BALANCED, 640 * 360, 15,
       Adaptation::Status::kValid, 138240, std::nullopt},
      {"smallest size reached", DegradationPreference::MAINTAIN_FRAMERATE, 320 * 180, 30,
       Adaptation::Status::kLimitReached, std::nullopt, std::nullopt},
      {"lowest rate reached", DegradationPreference::MAINTAIN_RESOLUTION, 640 * 360, 2,
       Adaptation::Status::kLimitReached, std::nullopt, std::nullopt},
      {"disabled", DegradationPreference::DISABLED, 1280 * 720, 30,
       Adaptation::Status::kAdaptationDisabled, std::nullopt, std::nullopt},
  };
  for (const DownCase& c : cases) {
    // A new provider and adapter for each row keep earlier steps out of the next one, which the
    // total of 1 relies on.
    VideoStreamInputStateProvider input;
    input.OnHasInputChanged(true);
    input.OnFrameSizeObserved(c.pixels);
    input.OnFrameRateObserved(c.fps);
    VideoStreamAdapter adapter(&input);
    adapter.SetDegradationPreference(c.preference);
    Adaptation a = adapter.GetAdaptationDown(1);
    ASSERT_EQ(c.status, a.status()) << c.what;
    if (a.status() != Adaptation::Status::kValid) continue;
    EXPECT_EQ(c.max_pixels, a.restrictions().max_pixels_per_frame()) << c.what;
    EXPECT_EQ(c.max_fps, a.restrictions().max_frame_rate()) << c.what;
    EXPECT_EQ(1, a.counters().Total()) << c.what;
  }
}

TEST_F(VideoStreamAdapterTest, NoInputMeansNoAdaptation) {
  // has_input is still false and no size was observed, so there is nothing to step from in either
  // direction.
  VideoStreamInputStateProvider input;
  VideoStreamAdapter adapter(&input);
  adapter.SetDegradationPreference(DegradationPreference::MAINTAIN_FRAMERATE);
  EXPECT_EQ(Adaptation::Status::kInsufficientInput, adapter.GetAdaptationDown(1).status());
  EXPECT_EQ(Adaptation::Status::kInsufficientInput, adapter.GetAdaptationUp(2).status());
}

TEST_F(VideoStreamAdapterTest, ResolutionDownAndBackUp) {
  adapter_.SetDegradationPreference(DegradationPreference::MAINTAIN_FRAMERATE);
  Input(1280 * 720, 30);
  EXPECT_EQ(Adaptation::Status::kLimitReached, adapter_.GetAdaptationUp(2).status());

  adapter_.ApplyAdaptation(adapter_.GetAdaptationDown(1), nullptr, 1);
  EXPECT_EQ(552960u, *listener_.last.max_pixels_per_frame());
  EXPECT_EQ(1, listener_.last_usage);
  // Until the source delivers smaller frames another step would overshoot.
  EXPECT_EQ(Adaptation::Status::kAwaitingPreviousAdaptation,
            adapter_.GetAdaptationDown(1).status());

  // 518400 pixels is within the 552960 limit, which ends the wait. The next step starts from the
  // observed size, not from the old limit: 518400 * 3 / 5 = 311040.
  Input(960 * 540, 30);
  adapter_.ApplyAdaptation(adapter_.GetAdaptationDown(1), nullptr, 1);
  EXPECT_EQ(311040u, *listener_.last.max_pixels_per_frame());
  EXPECT_EQ(2, listener_.last_counters.resolution_adaptations);

  // Going up starts from the observed size too: 230400 * 5 / 3 = 384000 is the target, with a
  // looser maximum above it.
  Input(640 * 360, 30);
  adapter_.ApplyAdaptation(adapter_.GetAdaptationUp(2), nullptr, 2);
  EXPECT_EQ(384000u, *listener_.last.target_pixels_per_frame());
  EXPECT_EQ(921600u, *listener_.last.max_pixels_per_frame());
  EXPECT_EQ(Adaptation::Status::kAwaitingPreviousAdaptation, adapter_.GetAdaptationUp(2).status());

  // Only one step is left to undo, so the limits disappear instead of being raised once more.
  Input(960 * 540, 30);
  adapter_.ApplyAdaptation(adapter_.GetAdaptationUp(2), nullptr, 2);
  EXPECT_EQ(VideoSourceRestrictions(), listener_.last);
  EXPECT_EQ(0, listener_.last_counters.Total());
  EXPECT_EQ(Adaptation::Status::kLimitReached, adapter_.GetAdaptationUp(2).status());
}

TEST_F(VideoStreamAdapterTest, FramerateDownToFloorAndBack) {
  adapter_.SetDegradationPreference(DegradationPreference::MAINTAIN_RESOLUTION);
  Input(640 * 360, 30);
  std::vector<double> rates;
  // The observed rate stays at 30 throughout, so each later step has to start from the current
  // cap: 20 * 2 / 3 gives 13, then 8, 5, 3 and 2. The bound of 20 ends the loop even if the floor
  // is never reported.
  for (int i = 0; i < 20; ++i) {
    Adaptation a = adapter_.GetAdaptationDown(1);
    if (a.status() != Adaptation::Status::kValid) break;
    adapter_.ApplyAdaptation(a, nullptr, 1);
    rates.push_back(*listener_.last.max_frame_rate());
  }
  EXPECT_EQ((std::vector<double>{20, 13, 8, 5, 3, 2}), rates);
  for (int i = 0; i < 20 && adapter_.adaptation_counters().Total() > 0; ++i)
    adapter_.ApplyAdaptation(adapter_.GetAdaptationUp(2), nullptr, 2);
  EXPECT_FALSE(listener_.last.max_frame_rate());
}

TEST_F(VideoStreamAdapterTest, StaleAdaptationIsNotApplied) {
  adapter_.SetDegradationPreference(DegradationPreference::MAINTAIN_RESOLUTION);
  Input(640 * 360, 30);
  Adaptation first = adapter_.GetAdaptationDown(1);
  Adaptation second = adapter_.GetAdaptationDown(1);
  adapter_.ApplyAdaptation(first, nullptr, 1);
  // Taken after the first step is applied, so any further call can only come from the stale one.
  const int calls = listener_.calls;
  adapter_.ApplyAdaptation(second, nullptr, 1);
  EXPECT_EQ(calls, listener_.calls);
  EXPECT_EQ(1, adapter_.adaptation_counters().fps_adaptations);
}

TEST_F(VideoStreamAdapterTest, PreferenceChangeClearsRestrictions) {
  adapter_.SetDegradationPreference(DegradationPreference::MAINTAIN_RESOLUTION);
  Input(640 * 360, 30);
  adapter_.ApplyAdaptation(adapter_.GetAdaptationDown(1), nullptr, 1);
  // Without a cap in place here, the checks for cleared restrictions below would prove nothing.
  ASSERT_TRUE(listener_.last.max_frame_rate());
  adapter_.SetDegradationPreference(DegradationPreference::MAINTAIN_FRAMERATE);
  EXPECT_EQ(VideoSourceRestrictions(), listener_.last);
  EXPECT_EQ(0, adapter_.adaptation_counters().Total());
}

}  // namespace
}  // namespace webrtc
