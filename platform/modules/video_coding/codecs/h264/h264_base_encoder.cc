#include "modules/video_coding/codecs/h264/h264_base_encoder.h"

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

// Histogram of encoder events (16 buckets): init and error.
constexpr char kEventHistogram[] = "WebRTC.Video.H264EncoderImpl.Event";
constexpr int kEventInit = 0;
constexpr int kEventError = 1;

}  // namespace

H264BaseEncoder::H264BaseEncoder() : qp_thresholds_(kLowH264QpThreshold, kHighH264QpThreshold) {
  RTC_LOG(LS_INFO) << "H264 Qp threshold {" << qp_thresholds_.low << "," << qp_thresholds_.high
                   << "}";
}

H264BaseEncoder::~H264BaseEncoder() = default;

void H264BaseEncoder::GetQpThresholds(
    std::optional<VideoEncoder::QpThresholds>* thresholds) const {
  *thresholds = qp_thresholds_;
}

void H264BaseEncoder::ReportInit() {
  if (has_reported_init_) return;
  RTC_LOG(LS_VERBOSE) << kEventHistogram << " sample " << kEventInit;
  has_reported_init_ = true;
}

void H264BaseEncoder::ReportError() {
  if (has_reported_error_) return;
  RTC_LOG(LS_VERBOSE) << kEventHistogram << " sample " << kEventError;
  has_reported_error_ = true;
}

}  // namespace webrtc
