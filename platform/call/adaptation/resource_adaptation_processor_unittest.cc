/*
 * Drives two scripted resources through the processor and a real adapter, and checks the frame
 * rate step count and the reported result. The fixture prepares a 1280x720 input at 30 fps under
 * maintain-resolution without the custom rules, so an applied step changes the frame rate alone.
 * SetUsageState reaches the adapter within the call, so the checks can follow at once.
 */
#include "call/adaptation/resource_adaptation_processor.h"

#include "call/adaptation/test_resource_for_test.h"
#include "gtest/gtest.h"

namespace webrtc {
namespace {

using Result = ResourceAdaptationProcessor::MitigationResult;

class ResourceAdaptationProcessorTest : public ::testing::Test {
 protected:
  ResourceAdaptationProcessorTest()
      : adapter_(&input_),
        processor_(&adapter_, nullptr),
        cpu_(TestResource::Create("cpu")),
        quality_(TestResource::Create("quality")) {
    input_.OnHasInputChanged(true);
    input_.OnFrameSizeObserved(1280 * 720);
    input_.OnFrameRateObserved(30);
    // The adapter starts out DISABLED, a preference under which it refuses to step in either
    // direction.
    adapter_.SetDegradationPreference(DegradationPreference::MAINTAIN_RESOLUTION);
    processor_.AddResource(cpu_);
    processor_.AddResource(quality_);
  }
  int fps_steps() const { return adapter_.adaptation_counters().fps_adaptations; }

  // The adapter keeps a pointer to input_ and the processor is handed one to adapter_, so this
  // order builds each after what it points to and destroys it before.
  VideoStreamInputStateProvider input_;
  VideoStreamAdapter adapter_;
  ResourceAdaptationProcessor processor_;
  rtc::scoped_refptr<TestResource> cpu_;
  rtc::scoped_refptr<TestResource> quality_;
};

TEST_F(ResourceAdaptationProcessorTest, ScriptedSignalsTable) {
  struct Step {
    TestResource* resource;
    ResourceUsageState state;
    Result result;
    int fps_steps_after;
  };
  // The rows build on each other. The frame rate cap runs 20, 13, 19, none: 30 * 2 / 3 = 20, 20 *
  // 2 / 3 = 13, 13 * 3 / 2 = 19, and undoing the last step lifts the cap.
  const Step steps[] = {
      {quality_.get(), ResourceUsageState::kOveruse, Result::kAdaptationApplied, 1},
      // CPU caused nothing, so it may not undo quality's step.
      {cpu_.get(), ResourceUsageState::kUnderuse, Result::kNotMostLimitedResource, 1},
      {cpu_.get(), ResourceUsageState::kOveruseUseHardware, Result::kAdaptationApplied, 2},
      // Now CPU limits most; quality's underuse waits.
      {quality_.get(), ResourceUsageState::kUnderuse, Result::kNotMostLimitedResource, 2},
      {cpu_.get(), ResourceUsageState::kUnderuseReported, Result::kAdaptationApplied, 1},
      // Both hold one step: CPU lets go, but quality still holds it.
      {cpu_.get(), ResourceUsageState::kUnderuse, Result::kSharedMostLimitedResource, 1},
      {quality_.get(), ResourceUsageState::kUnderuse, Result::kAdaptationApplied, 0},
      {quality_.get(), ResourceUsageState::kUnderuse, Result::kRejectedByAdapter, 0},
  };
  int i = 0;
  for (const Step& s : steps) {
    s.resource->SetUsageState(s.state);
    EXPECT_EQ(s.result, processor_.last_result().result)
        << "step " << i << ": " << processor_.last_result().message;
    EXPECT_EQ(s.fps_steps_after, fps_steps()) << "step " << i;
    ++i;
  }
}

TEST_F(ResourceAdaptationProcessorTest, RemovedResourceIsIgnored) {
  processor_.RemoveResource(cpu_);
  EXPECT_EQ(nullptr, cpu_->listener());
  // Its listener is gone; a signal delivered anyway must change nothing.
  processor_.OnResourceUsageStateMeasured(cpu_, ResourceUsageState::kOveruse);
  EXPECT_EQ(0, fps_steps());
}

TEST_F(ResourceAdaptationProcessorTest, PendingLayerTargetHoldsEverySignal) {
  processor_.SetLayerTarget(1, 230400);
  quality_->SetUsageState(ResourceUsageState::kOveruse);
  EXPECT_EQ(0, fps_steps());
  processor_.SetLayerTarget(1, -1);
  quality_->SetUsageState(ResourceUsageState::kOveruse);
  // One step in all: the signal held above must not be counted on top of this one.
  EXPECT_EQ(1, fps_steps());
}

TEST_F(ResourceAdaptationProcessorTest, ReportsUsageStateToListeners) {
  struct Listener : VideoSourceRestrictionsListener {
    void OnVideoSourceRestrictionsUpdated(VideoSourceRestrictions, const VideoAdaptationCounters&,
                                          rtc::scoped_refptr<Resource> r, int usage) override {
      reason = r;
      usage_state = usage;
    }
    rtc::scoped_refptr<Resource> reason;
    int usage_state = 0;
  } listener;
  adapter_.AddRestrictionsListener(&listener);
  cpu_->SetUsageState(ResourceUsageState::kOveruseUseHardware);
  EXPECT_EQ(3, listener.usage_state);
  EXPECT_EQ(cpu_.get(), listener.reason.get());
  // The adapter keeps a raw pointer and listener is a local that dies before the fixture, so it
  // has to be taken out here.
  adapter_.RemoveRestrictionsListener(&listener);
}

}  // namespace
}  // namespace webrtc
