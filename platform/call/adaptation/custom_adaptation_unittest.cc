// The system's own adaptation rules: the maintain-resolution steps by the
// frame-rate table, layer closing and the layer ceiling, moving to a layer.
#include <optional>
#include <string>
#include <vector>

#include "call/adaptation/resource_adaptation_processor.h"
#include "call/adaptation/test_resource_for_test.h"
#include "call/adaptation/video_stream_adapter.h"
#include "gtest/gtest.h"
#include "rtc_base/logging.h"
#include "rtc_base/test/log_line_sink.h"

namespace webrtc {
namespace {

using Result = ResourceAdaptationProcessor::MitigationResult;

using LineSink = rtc::test::LogLineSink;

class LayerObserver : public VideoLayerObserver {
 public:
  void OnLayerClosed(int layer_index, int reason) override {
    calls.push_back({layer_index, reason});
  }
  std::vector<std::pair<int, int>> calls;
};

class CustomAdaptationTest : public ::testing::Test {
 protected:
  CustomAdaptationTest() : adapter_(&input_), processor_(&adapter_, nullptr) {
    input_.OnHasInputChanged(true);
    adapter_.SetDegradationPreference(DegradationPreference::MAINTAIN_RESOLUTION);
    adapter_.SetCustomAdaption(true);
    adapter_.SetLayerObserver(&layer_observer_);
    processor_.AddResource(cpu_);
  }
  void Input(int pixels, int fps) {
    input_.OnFrameSizeObserved(pixels);
    input_.OnFrameRateObserved(fps);
  }
  // What a source does with the restrictions: at most their pixels (their
  // target when they name one) and their frame rate.
  void FollowRestrictions(int full_pixels, int full_fps) {
    const VideoSourceRestrictions r = adapter_.source_restrictions();
    int pixels = full_pixels;
    if (r.target_pixels_per_frame())
      pixels = std::min<int>(pixels, static_cast<int>(*r.target_pixels_per_frame()));
    else if (r.max_pixels_per_frame())
      pixels = std::min<int>(pixels, static_cast<int>(*r.max_pixels_per_frame()));
    int fps = full_fps;
    if (r.max_frame_rate()) fps = std::min<int>(fps, static_cast<int>(*r.max_frame_rate()));
    Input(pixels, fps);
  }
  VideoStreamInputStateProvider input_;
  VideoStreamAdapter adapter_;
  ResourceAdaptationProcessor processor_;
  LayerObserver layer_observer_;
  rtc::scoped_refptr<TestResource> cpu_ = TestResource::Create("cpu");
};

TEST_F(CustomAdaptationTest, DownStepTable) {
  struct Case {
    int pixels, fps;
    std::optional<size_t> max_pixels;
    std::optional<double> max_fps;
    int resolution_steps, fps_steps;
  };
  const Case cases[] = {
      // 20 fps is still above 720p's minimum of 15: only the rate goes.
      {1280 * 720, 30, std::nullopt, 20.0, 0, 1},
      // 14 would be below 15: 3/5 of the pixels at 15 fps instead.
      {1280 * 720, 21, 552960, 15.0, 1, 1},
      {640 * 360, 6, 138240, 5.0, 1, 1},
      {640 * 360, 30, std::nullopt, 20.0, 0, 1},
      // Below the table's smallest size: the rate down to the floor of 2.
      {200 * 100, 3, std::nullopt, 2.0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pixels << "@" << c.fps);
    VideoStreamInputStateProvider input;
    input.OnHasInputChanged(true);
    input.OnFrameSizeObserved(c.pixels);
    input.OnFrameRateObserved(c.fps);
    input.OnEncoderSettingsChanged(kVideoCodecVP8, 0, std::nullopt);
    VideoStreamAdapter adapter(&input);
    adapter.SetDegradationPreference(DegradationPreference::MAINTAIN_RESOLUTION);
    adapter.SetCustomAdaption(true);
    Adaptation a = adapter.GetAdaptationDown(1);
    ASSERT_EQ(a.status(), Adaptation::Status::kValid);
    EXPECT_EQ(a.restrictions().max_pixels_per_frame(), c.max_pixels);
    EXPECT_EQ(a.restrictions().max_frame_rate(), c.max_fps);
    EXPECT_EQ(a.counters().resolution_adaptations, c.resolution_steps);
    EXPECT_EQ(a.counters().fps_adaptations, c.fps_steps);
  }
}

TEST_F(CustomAdaptationTest, WithoutTheFlagTheStockStepServes) {
  adapter_.SetCustomAdaption(false);
  Input(1280 * 720, 21);
  Adaptation a = adapter_.GetAdaptationDown(1);
  ASSERT_EQ(a.status(), Adaptation::Status::kValid);
  EXPECT_EQ(a.restrictions().max_pixels_per_frame(), std::nullopt);
  EXPECT_EQ(a.restrictions().max_frame_rate(), 14.0);
}

TEST_F(CustomAdaptationTest, UpStepRemovesTheResolutionStepAtTheRowsRate) {
  LineSink sink;
  Input(640 * 360, 6);
  cpu_->SetUsageState(ResourceUsageState::kOveruse);  // 138240 px at 5 fps
  ASSERT_EQ(adapter_.adaptation_counters().resolution_adaptations, 1);
  FollowRestrictions(640 * 360, 30);
  cpu_->SetUsageState(ResourceUsageState::kOveruse);  // rate to 3 at 138240 px
  FollowRestrictions(640 * 360, 30);
  // 3 x 3/2 = 4 is not above 480x270's upgrade rate 5: the rate only.
  cpu_->SetUsageState(ResourceUsageState::kUnderuse);
  EXPECT_EQ(adapter_.source_restrictions().max_frame_rate(), 4.0);
  EXPECT_EQ(adapter_.adaptation_counters().resolution_adaptations, 1);
  FollowRestrictions(640 * 360, 30);
  // 6 is above 5: the resolution step goes, and with it the last rate step.
  cpu_->SetUsageState(ResourceUsageState::kUnderuse);
  EXPECT_EQ(sink.Count("[adaption] Removing resolution down-scaling setting."), 1);
  EXPECT_EQ(sink.Count("[adaption]Removing framerate down-scaling setting."), 1);
  EXPECT_EQ(adapter_.source_restrictions().max_pixels_per_frame(), std::nullopt);
  EXPECT_EQ(adapter_.source_restrictions().max_frame_rate(), std::nullopt);
  EXPECT_EQ(adapter_.adaptation_counters().Total(), 0);
  EXPECT_GT(sink.Count("[adaption] FpsIsAchieveUpgradeResolution for i:"), 0);
}

// From 640x360 at 30 fps down to the floor, one step per overuse, and back
// up to no restriction at all, one step per underuse.
TEST_F(CustomAdaptationTest, WalkToTheFloorAndBack) {
  constexpr int kFull = 640 * 360;
  Input(kFull, 30);
  struct Point {
    int pixels, fps;
  };
  const std::vector<Point> down = {{kFull, 20},  {kFull, 13},  {kFull, 8},   {kFull, 5},
                                   {138240, 5},  {138240, 3},  {82944, 3},   {82944, 2}};
  for (size_t i = 0; i < down.size(); ++i) {
    cpu_->SetUsageState(ResourceUsageState::kOveruse);
    ASSERT_EQ(processor_.last_result().result, Result::kAdaptationApplied)
        << i << ": " << processor_.last_result().message;
    FollowRestrictions(kFull, 30);
    EXPECT_EQ(*input_.InputState().frame_size_pixels, down[i].pixels) << i;
    EXPECT_EQ(input_.InputState().frames_per_second, down[i].fps) << i;
  }
  cpu_->SetUsageState(ResourceUsageState::kOveruse);
  EXPECT_EQ(processor_.last_result().result, Result::kRejectedByAdapter);
  const std::vector<Point> up = {{82944, 3},  {138240, 3}, {138240, 4}, {kFull, 5},
                                 {kFull, 7},  {kFull, 10}, {kFull, 30}};
  for (size_t i = 0; i < up.size(); ++i) {
    cpu_->SetUsageState(ResourceUsageState::kUnderuse);
    ASSERT_EQ(processor_.last_result().result, Result::kAdaptationApplied)
        << i << ": " << processor_.last_result().message;
    FollowRestrictions(kFull, 30);
    EXPECT_EQ(*input_.InputState().frame_size_pixels, up[i].pixels) << i;
    EXPECT_EQ(input_.InputState().frames_per_second, up[i].fps) << i;
  }
  EXPECT_EQ(adapter_.adaptation_counters().Total(), 0);
  EXPECT_EQ(adapter_.source_restrictions().max_frame_rate(), std::nullopt);
}

TEST_F(CustomAdaptationTest, StatesOtherThanOneToFourAreIgnored) {
  Input(1280 * 720, 30);
  for (int state : {0, 5}) {
    processor_.OnResourceUsageStateMeasured(cpu_, static_cast<ResourceUsageState>(state));
    EXPECT_EQ(adapter_.adaptation_counters().Total(), 0) << state;
  }
}

// Maintain-framerate, two layers, both in use: a step that would scale the
// top layer down to the lower layer's size closes it instead.
TEST_F(CustomAdaptationTest, LayerClosingAgainstScaling) {
  struct Case {
    std::vector<int> layers;
    bool closes;
  };
  const Case cases[] = {{{230400, 921600}, true}, {{129600, 921600}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layers[0]);
    VideoStreamInputStateProvider input;
    input.OnHasInputChanged(true);
    // 3/5 of this is 230400 px.
    input.OnFrameSizeObserved(384000);
    input.OnFrameRateObserved(30);
    VideoStreamAdapter adapter(&input);
    adapter.SetDegradationPreference(DegradationPreference::MAINTAIN_FRAMERATE);
    LayerObserver observer;
    adapter.SetLayerObserver(&observer);
    ResourceAdaptationProcessor processor(&adapter, nullptr);
    auto cpu = TestResource::Create("cpu");
    processor.AddResource(cpu);
    processor.SetLayerPixels(c.layers);
    ASSERT_EQ(processor.GetLayerIndex(), 2);
    cpu->SetUsageState(ResourceUsageState::kOveruse);
    if (c.closes) {
      EXPECT_EQ(observer.calls, (std::vector<std::pair<int, int>>{{1, 1}}));
      EXPECT_EQ(processor.GetLayerIndex(), 1);
      EXPECT_EQ(processor.last_result().message, "Down, Close Curr layer.kValid");
      EXPECT_EQ(adapter.adaptation_counters().Total(), 0);
    } else {
      EXPECT_TRUE(observer.calls.empty());
      EXPECT_EQ(adapter.adaptation_counters().resolution_adaptations, 1);
    }
  }
}

TEST_F(CustomAdaptationTest, NeverScalesUpAboveTheLayerInUse) {
  adapter_.SetDegradationPreference(DegradationPreference::MAINTAIN_FRAMERATE);
  processor_.SetLayerPixels({57600, 230400});
  processor_.SetLayerTarget(1, -1);  // only the lower layer in use
  Input(230400, 30);
  cpu_->SetUsageState(ResourceUsageState::kOveruse);
  FollowRestrictions(230400, 30);
  cpu_->SetUsageState(ResourceUsageState::kOveruse);
  ASSERT_EQ(adapter_.adaptation_counters().resolution_adaptations, 2);
  FollowRestrictions(230400, 30);
  // Up to 138240 px max would round above the 57600 px layer.
  cpu_->SetUsageState(ResourceUsageState::kUnderuse);
  EXPECT_EQ(processor_.last_result().result, Result::kNotMostLimitedResource);
  EXPECT_EQ(processor_.last_result().message, "Resource \"\" layer max.");
  EXPECT_EQ(adapter_.adaptation_counters().resolution_adaptations, 2);
}

// One step per call towards the target, then the observer switches.
TEST_F(CustomAdaptationTest, AdaptToLayerOneStepPerCall) {
  adapter_.SetDegradationPreference(DegradationPreference::MAINTAIN_FRAMERATE);
  processor_.SetLayerPixels({57600, 230400});
  Input(230400, 30);
  processor_.AdaptToLayer(230400, 1, 1);  // no target: nothing
  EXPECT_EQ(adapter_.adaptation_counters().Total(), 0);
  processor_.SetLayerTarget(1, 57600);
  // Signals wait while the target is pending.
  cpu_->SetUsageState(ResourceUsageState::kOveruse);
  EXPECT_EQ(adapter_.adaptation_counters().Total(), 0);
  processor_.AdaptToLayer(230400, 1, 1);
  EXPECT_EQ(adapter_.adaptation_counters().resolution_adaptations, 1);
  processor_.AdaptToLayer(230400, 1, 1);  // the source has not followed: no new step
  EXPECT_EQ(adapter_.adaptation_counters().resolution_adaptations, 1);
  FollowRestrictions(230400, 30);
  processor_.AdaptToLayer(*input_.InputState().frame_size_pixels, 1, 1);
  EXPECT_EQ(adapter_.adaptation_counters().resolution_adaptations, 2);
  FollowRestrictions(230400, 30);
  EXPECT_TRUE(layer_observer_.calls.empty());
  processor_.AdaptToLayer(*input_.InputState().frame_size_pixels, 1, 1);
  EXPECT_EQ(layer_observer_.calls, (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_EQ(processor_.layer_target_pixels(), -1);
  processor_.AdaptToLayer(*input_.InputState().frame_size_pixels, 1, 1);
  EXPECT_EQ(layer_observer_.calls.size(), 1u);
}

}  // namespace
}  // namespace webrtc
