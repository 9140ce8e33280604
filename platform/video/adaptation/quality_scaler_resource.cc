/*
 * Feeds the encoder's per-frame events to a QualityScaler and turns its verdicts into usage states
 * for the resource listener. The scaler exists only between start and stop; outside that span
 * frame events, threshold changes and clears are ignored.
 */
#include "video/adaptation/quality_scaler_resource.h"

#include "rtc_base/ref_counted_object.h"

namespace webrtc {

rtc::scoped_refptr<QualityScalerResource> QualityScalerResource::Create() {
  return rtc::scoped_refptr<QualityScalerResource>(
      new rtc::RefCountedObject<QualityScalerResource>());
}

QualityScalerResource::QualityScalerResource()
    : VideoStreamEncoderResource("QualityScalerResource") {}

QualityScalerResource::~QualityScalerResource() = default;

void QualityScalerResource::StartCheckForOveruse(VideoEncoder::QpThresholds thresholds,
                                                 TaskQueueBase* queue) {
  // A start while running replaces the scaler: its samples are lost and the sampling period begins
  // anew.
  quality_scaler_ = std::make_unique<QualityScaler>(this, thresholds, queue);
}

// A listener reacting to a report may get here while the scaler's own CheckQp is still on the
// stack. That works because the scaler reads no member after reporting and its timer task tests
// the alive flag again.
void QualityScalerResource::StopCheckForOveruse() { quality_scaler_.reset(); }

void QualityScalerResource::SetQpThresholds(VideoEncoder::QpThresholds thresholds) {
  if (quality_scaler_) quality_scaler_->SetQpThresholds(thresholds);
}

void QualityScalerResource::ClearSamples() {
  if (quality_scaler_) quality_scaler_->ClearSamples();
}

void QualityScalerResource::OnEncodeCompleted(const EncodedImage& encoded_image) {
  if (quality_scaler_) quality_scaler_->ReportQp(encoded_image.qp_);
}

void QualityScalerResource::OnFrameDropped(EncodedImageCallback::DropReason reason) {
  if (!quality_scaler_) return;
  if (reason == EncodedImageCallback::DropReason::kDroppedByEncoder)
    quality_scaler_->ReportDroppedFrameByEncoder();
  else
    quality_scaler_->ReportDroppedFrameByMediaOpt();
}

void QualityScalerResource::ReportOveruseUseHardware() {
  OnResourceUsageStateMeasured(ResourceUsageState::kOveruseUseHardware);
}

void QualityScalerResource::ReportUnderuseReported() {
  OnResourceUsageStateMeasured(ResourceUsageState::kUnderuseReported);
}

void QualityScalerResource::OnReportQpUsageHigh() {
  OnResourceUsageStateMeasured(ResourceUsageState::kOveruse);
}

void QualityScalerResource::OnReportQpUsageLow() {
  OnResourceUsageStateMeasured(ResourceUsageState::kUnderuse);
}

}  // namespace webrtc
