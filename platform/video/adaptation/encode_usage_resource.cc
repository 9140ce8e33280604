/*
 * Passes encoder events to an overuse detector and turns the detector's verdicts into resource
 * usage states. Frame start and completion feed the measurement, and the detector calls back
 * through AdaptDown and AdaptUp from within its check.
 */
#include "video/adaptation/encode_usage_resource.h"

#include "rtc_base/ref_counted_object.h"

namespace webrtc {

rtc::scoped_refptr<EncodeUsageResource> EncodeUsageResource::Create(
    std::unique_ptr<OveruseFrameDetector> detector) {
  // The constructor is protected, so the object is built through the RefCountedObject subclass,
  // which adds the count.
  return rtc::scoped_refptr<EncodeUsageResource>(
      new rtc::RefCountedObject<EncodeUsageResource>(std::move(detector)));
}

EncodeUsageResource::EncodeUsageResource(std::unique_ptr<OveruseFrameDetector> detector)
    : VideoStreamEncoderResource("EncoderUsageResource"),
      detector_(detector ? std::move(detector) : std::make_unique<OveruseFrameDetector>()) {}

EncodeUsageResource::~EncodeUsageResource() = default;

void EncodeUsageResource::StartCheckForOveruse(TaskQueueBase* queue) {
  // The detector keeps this as a plain pointer until checking is stopped.
  detector_->StartCheckForOveruse(queue, this);
  started_ = true;
}

void EncodeUsageResource::StopCheckForOveruse() {
  detector_->StopCheckForOveruse();
  started_ = false;
}

void EncodeUsageResource::OnEncodeStarted(int64_t capture_time_us) {
  detector_->FrameCaptured(capture_time_us);
}

void EncodeUsageResource::OnEncodeCompleted(int64_t capture_time_us, int64_t encode_duration_us) {
  detector_->FrameSent(capture_time_us, encode_duration_us);
}

// Drops the samples, but the detector's ramp-up delay and its times of past verdicts survive.
void EncodeUsageResource::OnInputSizeChanged() { detector_->Reset(); }

void EncodeUsageResource::AdaptDown() {
  OnResourceUsageStateMeasured(ResourceUsageState::kOveruse);
}

void EncodeUsageResource::AdaptUp() { OnResourceUsageStateMeasured(ResourceUsageState::kUnderuse); }

}  // namespace webrtc
