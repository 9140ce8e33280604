#include "modules/video_coding/codecs/h264/h264_base_encoder.h"

#include "modules/video_coding/codecs/simulcast_utility.h"
#include "modules/video_coding/include/video_error_codes.h"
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

int32_t H264BaseEncoder::BeginInitEncode(const VideoCodec* inst, int min_side, int* streams) {
  ReportInit();
  if (!inst || inst->codecType != kVideoCodecH264 || inst->maxFramerate == 0 ||
      inst->width < min_side || inst->height < min_side) {
    ReportError();
    return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
  }
  const int32_t release_ret = Release();
  if (release_ret != WEBRTC_VIDEO_CODEC_OK) {
    ReportError();
    return release_ret;
  }
  *streams = SimulcastUtility::NumberOfSimulcastStreams(*inst);
  if (*streams > 1 && !SimulcastUtility::ValidSimulcastParameters(*inst, *streams)) {
    return WEBRTC_VIDEO_CODEC_ERR_SIMULCAST_PARAMETERS_NOT_SUPPORTED;
  }
  return WEBRTC_VIDEO_CODEC_OK;
}

}  // namespace webrtc
