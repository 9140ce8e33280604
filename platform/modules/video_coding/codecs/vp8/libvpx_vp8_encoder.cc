#include "modules/video_coding/codecs/vp8/libvpx_vp8_encoder.h"

#include <algorithm>
#include <cstring>

#include "api/video/i420_buffer.h"
#include "common_video/libyuv/webrtc_libyuv.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr int kRtpTicksPerSecond = 90000;
// Real-time speed: fast enough for a phone-class core at 720p.
constexpr int kCpuUsed = -6;
constexpr int kMinQp = 2;
constexpr int kDefaultMaxQp = 56;
constexpr int kLowQpThreshold = 29;
constexpr int kHighQpThreshold = 95;
constexpr int kDropFrameThreshold = 30;
// Key frames may use this much of a frame's share of the target rate.
constexpr unsigned kMaxIntraTargetPct = 900;

int NumberOfThreads(int width, int height, int cores) {
  if (width * height >= 1280 * 720 && cores > 4) return 3;
  if (width * height >= 640 * 360 && cores > 2) return 2;
  return 1;
}

}  // namespace

std::unique_ptr<VideoEncoder> VP8Encoder::Create() { return std::make_unique<LibvpxVp8Encoder>(); }

LibvpxVp8Encoder::LibvpxVp8Encoder() { std::memset(&config_, 0, sizeof(config_)); }

LibvpxVp8Encoder::~LibvpxVp8Encoder() { Release(); }

int32_t LibvpxVp8Encoder::Release() {
  if (encoder_) {
    vpx_codec_destroy(encoder_.get());
    encoder_.reset();
  }
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t LibvpxVp8Encoder::RegisterEncodeCompleteCallback(EncodedImageCallback* callback) {
  callback_ = callback;
  return WEBRTC_VIDEO_CODEC_OK;
}

int32_t LibvpxVp8Encoder::InitEncode(const VideoCodec* inst, const Settings& settings) {
  if (!inst || inst->codecType != kVideoCodecVP8 || inst->maxFramerate < 1 || inst->width < 1 ||
      inst->height < 1 || (inst->maxBitrate > 0 && inst->startBitrate > inst->maxBitrate)) {
    return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (inst->numberOfSimulcastStreams > 1) {
    return WEBRTC_VIDEO_CODEC_ERR_SIMULCAST_PARAMETERS_NOT_SUPPORTED;
  }
  Release();
  codec_ = *inst;
  if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config_, 0) != VPX_CODEC_OK) {
    return WEBRTC_VIDEO_CODEC_ERROR;
  }
  config_.g_w = codec_.width;
  config_.g_h = codec_.height;
  config_.g_timebase.num = 1;
  config_.g_timebase.den = kRtpTicksPerSecond;
  config_.g_lag_in_frames = 0;
  config_.g_error_resilient = 0;
  config_.g_threads = NumberOfThreads(codec_.width, codec_.height, settings.number_of_cores);
  config_.rc_end_usage = VPX_CBR;
  config_.rc_target_bitrate = std::max(1u, codec_.startBitrate);
  config_.rc_min_quantizer = kMinQp;
  config_.rc_max_quantizer = codec_.qpMax > 0 ? std::min(63u, codec_.qpMax) : kDefaultMaxQp;
  config_.rc_undershoot_pct = 100;
  config_.rc_overshoot_pct = 15;
  config_.rc_buf_initial_sz = 500;
  config_.rc_buf_optimal_sz = 600;
  config_.rc_buf_sz = 1000;
  config_.rc_dropframe_thresh = codec_.VP8()->frameDroppingOn ? kDropFrameThreshold : 0;
  config_.rc_resize_allowed = codec_.VP8()->automaticResizeOn ? 1 : 0;
  config_.kf_mode = VPX_KF_AUTO;
  config_.kf_max_dist = codec_.VP8()->keyFrameInterval;

  encoder_ = std::make_unique<vpx_codec_ctx_t>();
  if (vpx_codec_enc_init(encoder_.get(), vpx_codec_vp8_cx(), &config_, 0) != VPX_CODEC_OK) {
    RTC_LOG(LS_ERROR) << "vpx_codec_enc_init failed.";
    encoder_.reset();
    return WEBRTC_VIDEO_CODEC_ERROR;
  }
  vpx_codec_control(encoder_.get(), VP8E_SET_CPUUSED, kCpuUsed);
  vpx_codec_control(encoder_.get(), VP8E_SET_NOISE_SENSITIVITY, codec_.VP8()->denoisingOn ? 1 : 0);
  vpx_codec_control(encoder_.get(), VP8E_SET_STATIC_THRESHOLD, 1);
  vpx_codec_control(encoder_.get(), VP8E_SET_MAX_INTRA_BITRATE_PCT, kMaxIntraTargetPct);
  vpx_codec_control(encoder_.get(), VP8E_SET_SCREEN_CONTENT_MODE,
                    codec_.mode == VideoCodecMode::kScreensharing ? 1 : 0);

  encoded_image_.SetEncodedData(
      EncodedImageBuffer::Create(CalcBufferSize(codec_.width, codec_.height)));
  encoded_image_.set_size(0);
  paused_ = false;
  key_frame_request_ = true;
  pts_ = 0;
  return WEBRTC_VIDEO_CODEC_OK;
}

void LibvpxVp8Encoder::SetRates(const RateControlParameters& parameters) {
  if (!encoder_) {
    RTC_LOG(LS_WARNING) << "SetRates() while uninitialized.";
    return;
  }
  if (parameters.framerate_fps < 1.0) {
    RTC_LOG(LS_WARNING) << "Invalid frame rate: " << parameters.framerate_fps;
    return;
  }
  const uint32_t kbps = parameters.bitrate.get_sum_kbps();
  if (kbps == 0) {
    paused_ = true;
    return;
  }
  if (paused_) key_frame_request_ = true;
  paused_ = false;
  config_.rc_target_bitrate = kbps;
  if (vpx_codec_enc_config_set(encoder_.get(), &config_) != VPX_CODEC_OK) {
    RTC_LOG(LS_WARNING) << "vpx_codec_enc_config_set failed.";
  }
}

int32_t LibvpxVp8Encoder::Encode(const VideoFrame& frame,
                                 const std::vector<VideoFrameType>* frame_types) {
  if (!encoder_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
  if (!callback_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
  if (paused_) return WEBRTC_VIDEO_CODEC_OK;
  if (frame_types && !frame_types->empty() && (*frame_types)[0] == VideoFrameType::kEmptyFrame) {
    return WEBRTC_VIDEO_CODEC_OK;
  }
  rtc::scoped_refptr<I420BufferInterface> i420 = frame.video_frame_buffer()->ToI420();
  if (!i420) return WEBRTC_VIDEO_CODEC_ENCODER_FAILURE;
  if (i420->width() != codec_.width || i420->height() != codec_.height) {
    rtc::scoped_refptr<I420Buffer> scaled = I420Buffer::Create(codec_.width, codec_.height);
    if (!scaled->ScaleFrom(*i420)) return WEBRTC_VIDEO_CODEC_ENCODER_FAILURE;
    i420 = scaled;
  }

  vpx_image_t image;
  vpx_img_wrap(&image, VPX_IMG_FMT_I420, codec_.width, codec_.height, 1,
               const_cast<uint8_t*>(i420->DataY()));
  image.planes[VPX_PLANE_Y] = const_cast<uint8_t*>(i420->DataY());
  image.planes[VPX_PLANE_U] = const_cast<uint8_t*>(i420->DataU());
  image.planes[VPX_PLANE_V] = const_cast<uint8_t*>(i420->DataV());
  image.stride[VPX_PLANE_Y] = i420->StrideY();
  image.stride[VPX_PLANE_U] = i420->StrideU();
  image.stride[VPX_PLANE_V] = i420->StrideV();

  bool key = key_frame_request_;
  if (frame_types) {
    for (VideoFrameType type : *frame_types) key = key || type == VideoFrameType::kVideoFrameKey;
  }
  const vpx_enc_frame_flags_t flags = key ? VPX_EFLAG_FORCE_KF : 0;
  const uint32_t duration = kRtpTicksPerSecond / std::max(1u, codec_.maxFramerate);
  if (vpx_codec_encode(encoder_.get(), &image, pts_, duration, flags, VPX_DL_REALTIME) !=
      VPX_CODEC_OK) {
    RTC_LOG(LS_ERROR) << "vpx_codec_encode failed.";
    return WEBRTC_VIDEO_CODEC_ERROR;
  }
  pts_ += duration;
  key_frame_request_ = false;

  size_t length = 0;
  bool is_key = false;
  vpx_codec_iter_t iter = nullptr;
  while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data(encoder_.get(), &iter)) {
    if (pkt->kind != VPX_CODEC_CX_FRAME_PKT) continue;
    const size_t needed = length + pkt->data.frame.sz;
    if (needed > encoded_image_.capacity()) {
      auto bigger = EncodedImageBuffer::Create(needed);
      if (length) std::memcpy(bigger->data(), encoded_image_.data(), length);
      encoded_image_.SetEncodedData(bigger);
    }
    std::memcpy(encoded_image_.GetEncodedData()->data() + length, pkt->data.frame.buf,
                pkt->data.frame.sz);
    length = needed;
    is_key = is_key || (pkt->data.frame.flags & VPX_FRAME_IS_KEY);
  }
  encoded_image_.set_size(length);
  if (length == 0) {
    // The rate controller dropped the frame.
    callback_->OnDroppedFrame(EncodedImageCallback::DropReason::kDroppedByEncoder);
    return WEBRTC_VIDEO_CODEC_OK;
  }
  encoded_image_._frameType = is_key ? VideoFrameType::kVideoFrameKey : VideoFrameType::kVideoFrameDelta;
  encoded_image_._encodedWidth = codec_.width;
  encoded_image_._encodedHeight = codec_.height;
  encoded_image_.SetTimestamp(frame.timestamp());
  encoded_image_.ntp_time_ms_ = frame.ntp_time_ms();
  encoded_image_.capture_time_ms_ = frame.render_time_ms();
  encoded_image_.rotation_ = frame.rotation();
  encoded_image_.content_type_ = codec_.mode == VideoCodecMode::kScreensharing
                                     ? VideoContentType::SCREENSHARE
                                     : VideoContentType::UNSPECIFIED;
  int qp = -1;
  vpx_codec_control(encoder_.get(), VP8E_GET_LAST_QUANTIZER_64, &qp);
  encoded_image_.qp_ = qp;
  encoded_image_.SetSpatialIndex(std::nullopt);

  CodecSpecificInfo info;
  info.codecType = kVideoCodecVP8;
  info.codecSpecific.VP8.nonReference = false;
  info.codecSpecific.VP8.temporalIdx = kNoTemporalIdx;
  info.codecSpecific.VP8.layerSync = false;
  info.codecSpecific.VP8.keyIdx = kNoKeyIdx;
  callback_->OnEncodedImage(encoded_image_, &info);
  return WEBRTC_VIDEO_CODEC_OK;
}

VideoEncoder::EncoderInfo LibvpxVp8Encoder::GetEncoderInfo() const {
  EncoderInfo info;
  info.supports_native_handle = false;
  info.implementation_name = "libvpx";
  info.has_trusted_rate_controller = false;
  info.is_hardware_accelerated = false;
  info.supports_simulcast = false;
  info.scaling_settings = VideoEncoder::ScalingSettings(kLowQpThreshold, kHighQpThreshold);
  return info;
}

}  // namespace webrtc
