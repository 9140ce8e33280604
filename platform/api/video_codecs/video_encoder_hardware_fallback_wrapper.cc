#include "api/video_codecs/video_encoder_hardware_fallback_wrapper.h"

#include <cstdio>
#include <numeric>
#include <string>

#include "api/video/i420_buffer.h"
#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "system_wrappers/include/field_trial.h"

#define FALLBACK_REPORT(sev) ZLOG_REPORT(sev, ::rtc::kLogModuleCodec, ::rtc::kLogTypeKernal)

namespace webrtc {
namespace {

constexpr char kForcedFallbackTrial[] = "WebRTC-VP8-Forced-Fallback-Encoder-v2";
constexpr int kDefaultMinPixels = 57600;
constexpr int kDefaultMaxPixels = 76800;
// Hardware start-ups after which every start goes straight to hardware.
constexpr unsigned kMaxSoftwareStartups = 2;
// Start-ups after which the fallback is no longer counted or logged.
constexpr unsigned kMaxCountedStartups = 3;

}  // namespace

VideoEncoderHardwareFallbackWrapper::VideoEncoderHardwareFallbackWrapper(
    std::unique_ptr<VideoEncoder> software_encoder, std::unique_ptr<VideoEncoder> hardware_encoder)
    : encoder_(std::move(software_encoder)),
      fallback_encoder_(std::move(hardware_encoder)),
      forced_fallback_(ParseFallbackParamsFromFieldTrials()) {
  RTC_CHECK(encoder_ && fallback_encoder_);
  RTC_LOG(LS_WARNING) << "[encoder] VideoEncoderHardwareFallbackWrapper creat.";
}

VideoEncoderHardwareFallbackWrapper::~VideoEncoderHardwareFallbackWrapper() = default;

std::optional<VideoEncoderHardwareFallbackWrapper::ForcedFallbackParams>
VideoEncoderHardwareFallbackWrapper::ParseFallbackParamsFromFieldTrials() {
  if (!field_trial::IsEnabled(kForcedFallbackTrial)) return std::nullopt;
  const std::string group = field_trial::FindFullName(kForcedFallbackTrial);
  int min_pixels = kDefaultMinPixels, max_pixels = kDefaultMaxPixels, min_bps = 0;
  if (sscanf(group.c_str(), "Enabled-%d,%d,%d", &min_pixels, &max_pixels, &min_bps) != 3) {
    ZLOG(LS_WARNING) << "Invalid number of forced fallback parameters provided.";
    return std::nullopt;
  }
  if (min_pixels <= 0 || max_pixels < min_pixels || min_bps <= 0) {
    ZLOG(LS_WARNING) << "Invalid forced fallback parameter value provided.";
    return std::nullopt;
  }
  return ForcedFallbackParams{min_pixels, max_pixels};
}

VideoEncoder* VideoEncoderHardwareFallbackWrapper::current_encoder() const {
  switch (encoder_state_) {
    case kFallbackDueToFailure:
    case kForcedFallback:
      return fallback_encoder_.get();
    case kMainEncoderUsed:
      return encoder_.get();
    case kUninitialized:
      break;
  }
  RTC_LOG(LS_WARNING) << "(zelkcore:) current_encoder: "
                      << "Trying to access encoder in uninitialized fallback wrapper.";
  return encoder_.get();
}

void VideoEncoderHardwareFallbackWrapper::PrimeEncoder(VideoEncoder* encoder) const {
  if (callback_) encoder->RegisterEncodeCompleteCallback(callback_);
  if (rate_control_parameters_) encoder->SetRates(*rate_control_parameters_);
  if (rtt_) encoder->OnRttUpdate(*rtt_);
  if (packet_loss_) encoder->OnPacketLossRateUpdate(*packet_loss_);
  if (fec_controller_override_) encoder->SetFecControllerOverride(fec_controller_override_);
  if (loss_notification_) encoder->OnLossNotification(*loss_notification_);
}

bool VideoEncoderHardwareFallbackWrapper::InitFallbackEncoder(bool is_forced) {
  if (fallback_count_ <= kMaxCountedStartups) {
    FALLBACK_REPORT(LS_WARNING) << "Encoder falling back to hardware encoding. bForceHardEncoder:"
                                << (codec_settings_.bForceHardEncoder ? 1 : 0)
                                << ",fallback_count_:" << fallback_count_;
  }
  if (!(codec_settings_.bForceHardEncoder && fallback_count_ > kMaxCountedStartups)) {
    codec_settings_.bHardwareFallbackActive = true;
    ++fallback_count_;
  }
  if (fallback_encoder_->InitEncode(&codec_settings_, *encoder_settings_) != 0) {
    FALLBACK_REPORT(LS_ERROR) << "Failed to initialize hardware-encoder fallback.";
    fallback_encoder_->Release();
    return false;
  }
  if (encoder_state_ == kMainEncoderUsed) encoder_->Release();
  encoder_state_ = is_forced ? kForcedFallback : kFallbackDueToFailure;
  return true;
}

bool VideoEncoderHardwareFallbackWrapper::TryInitForcedFallbackEncoder() {
  if (!forced_fallback_ || codec_settings_.codecType != kVideoCodecVP8 ||
      codec_settings_.numberOfSimulcastStreams > 1) {
    return false;
  }
  if (codec_settings_.width * codec_settings_.height > forced_fallback_->max_pixels) return false;
  ZLOG(LS_INFO) << "Request forced HW encoder fallback: " << codec_settings_.width << "x"
                << codec_settings_.height;
  return InitFallbackEncoder(/*is_forced=*/true);
}

int32_t VideoEncoderHardwareFallbackWrapper::InitEncode(const VideoCodec* codec_settings,
                                                        const Settings& settings) {
  codec_settings_ = *codec_settings;
  encoder_settings_ = settings;
  rate_control_parameters_.reset();

  if (TryInitForcedFallbackEncoder()) {
    PrimeEncoder(current_encoder());
    return WEBRTC_VIDEO_CODEC_OK;
  }

  if (fallback_count_ > kMaxSoftwareStartups || codec_settings_.bForceHardEncoder) {
    int32_t ret = WEBRTC_VIDEO_CODEC_OK;
    if (InitFallbackEncoder(/*is_forced=*/true)) {
      using_hardware_ = true;
      PrimeEncoder(current_encoder());
    } else {
      encoder_state_ = kUninitialized;
      ret = WEBRTC_VIDEO_CODEC_ERROR;
    }
    RTC_LOG(LS_WARNING) << "[encoder] configure InitEncode encoder_state_" << encoder_state_
                        << " usage_state_:" << usage_state_
                        << ", fallback_count_ : " << fallback_count_
                        << ", bForceHardEncoder: " << (codec_settings_.bForceHardEncoder ? 1 : 0);
    return ret;
  }

  const int32_t ret = encoder_->InitEncode(codec_settings, settings);
  encoder_state_ = kMainEncoderUsed;
  PrimeEncoder(current_encoder());
  // A failing software encoder is not replaced by hardware here.
  if (ret < 0) encoder_state_ = kUninitialized;
  RTC_LOG(LS_ERROR) << "[encoder] configure InitEncode encoder_state_:" << encoder_state_
                    << ", usage_state_:" << usage_state_
                    << ", fallback_count_ : " << fallback_count_;
  return ret;
}

int32_t VideoEncoderHardwareFallbackWrapper::Encode(
    const VideoFrame& frame, const std::vector<VideoFrameType>* frame_types) {
  switch (encoder_state_) {
    case kUninitialized:
      return WEBRTC_VIDEO_CODEC_ERROR;
    case kFallbackDueToFailure:
    case kForcedFallback:
      return EncodeWithFallbackEncoder(frame, frame_types);
    case kMainEncoderUsed:
      break;
  }
  if (!using_hardware_ && usage_state_ == kUsageStateOveruse &&
      InitFallbackEncoder(/*is_forced=*/false)) {
    using_hardware_ = true;
    FALLBACK_REPORT(LS_WARNING) << "change to hardware encoder, beacuse of usage_state_: "
                                << usage_state_;
    PrimeEncoder(current_encoder());
    return EncodeWithFallbackEncoder(frame, frame_types);
  }
  return encoder_->Encode(frame, frame_types);
}

int32_t VideoEncoderHardwareFallbackWrapper::EncodeWithFallbackEncoder(
    const VideoFrame& frame, const std::vector<VideoFrameType>* frame_types) {
  const int32_t ret = fallback_encoder_->Encode(frame, frame_types);
  if (ret != WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE) return ret;

  FALLBACK_REPORT(LS_INFO) << "EncodeWithFallbackEncoder: InitEncoder to soft encoding.";
  if (encoder_->InitEncode(&codec_settings_, *encoder_settings_) != WEBRTC_VIDEO_CODEC_OK) {
    FALLBACK_REPORT(LS_ERROR) << "EncodeWithFallbackEncoder: Failed to initialize soft encoder.";
    encoder_->Release();
    return WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE;
  }
  fallback_encoder_->Release();
  encoder_state_ = kMainEncoderUsed;
  FALLBACK_REPORT(LS_WARNING)
      << "EncodeWithFallbackEncoder: change to software encoder, beacuse of hardware encoder "
         "error, ret: "
      << ret;
  PrimeEncoder(encoder_.get());

  if (frame.video_frame_buffer()->type() == VideoFrameBuffer::Type::kNative &&
      fallback_encoder_->GetEncoderInfo().supports_native_handle) {
    return encoder_->Encode(frame, frame_types);
  }
  RTC_LOG(LS_INFO) << "(zelkcore:) "
                   << "Fallback encoder does not support native handle - converting frame to I420";
  rtc::scoped_refptr<I420BufferInterface> i420 = frame.video_frame_buffer()->ToI420();
  if (!i420) {
    RTC_LOG(LS_ERROR) << "(zelkcore:) Failed to convert from to I420";
    return WEBRTC_VIDEO_CODEC_ENCODER_FAILURE;
  }
  rtc::scoped_refptr<VideoFrameBuffer> scaled =
      i420->Scale(codec_settings_.width, codec_settings_.height);
  if (!scaled) {
    RTC_LOG(LS_ERROR) << "(zelkcore:) Failed to scale video frame.";
    return WEBRTC_VIDEO_CODEC_ENCODER_FAILURE;
  }
  VideoFrame copy = frame;
  copy.set_video_frame_buffer(scaled);
  copy.set_update_rect(VideoFrame::UpdateRect{0, 0, scaled->width(), scaled->height()});
  return encoder_->Encode(copy, frame_types);
}

int32_t VideoEncoderHardwareFallbackWrapper::Release() {
  int32_t ret = WEBRTC_VIDEO_CODEC_OK;
  if (encoder_state_ != kUninitialized) ret = current_encoder()->Release();
  encoder_state_ = kUninitialized;
  using_hardware_ = false;
  return ret;
}

int32_t VideoEncoderHardwareFallbackWrapper::RegisterEncodeCompleteCallback(
    EncodedImageCallback* callback) {
  callback_ = callback;
  return current_encoder()->RegisterEncodeCompleteCallback(callback);
}

void VideoEncoderHardwareFallbackWrapper::SetFecControllerOverride(
    FecControllerOverride* fec_controller_override) {
  fec_controller_override_ = fec_controller_override;
  current_encoder()->SetFecControllerOverride(fec_controller_override);
}

void VideoEncoderHardwareFallbackWrapper::SetRates(const RateControlParameters& parameters) {
  rate_control_parameters_ = parameters;
  current_encoder()->SetRates(parameters);
}

void VideoEncoderHardwareFallbackWrapper::OnPacketLossRateUpdate(float packet_loss_rate) {
  packet_loss_ = packet_loss_rate;
  current_encoder()->OnPacketLossRateUpdate(packet_loss_rate);
}

void VideoEncoderHardwareFallbackWrapper::OnRttUpdate(int64_t rtt_ms) {
  rtt_ = rtt_ms;
  current_encoder()->OnRttUpdate(rtt_ms);
}

void VideoEncoderHardwareFallbackWrapper::OnLossNotification(
    const LossNotification& loss_notification) {
  loss_notification_ = loss_notification;
  current_encoder()->OnLossNotification(loss_notification);
}

VideoEncoder::EncoderInfo VideoEncoderHardwareFallbackWrapper::GetEncoderInfo() const {
  const EncoderInfo fallback_info = fallback_encoder_->GetEncoderInfo();
  const EncoderInfo main_info = encoder_->GetEncoderInfo();
  const bool on_hardware =
      encoder_state_ == kFallbackDueToFailure || encoder_state_ == kForcedFallback;
  EncoderInfo info = on_hardware ? fallback_info : main_info;
  info.requested_resolution_alignment =
      std::lcm(std::max(1, fallback_info.requested_resolution_alignment),
               std::max(1, main_info.requested_resolution_alignment));
  info.apply_alignment_to_all_simulcast_layers =
      fallback_info.apply_alignment_to_all_simulcast_layers ||
      main_info.apply_alignment_to_all_simulcast_layers;
  info.scaling_settings = main_info.scaling_settings;
  if (forced_fallback_) {
    const EncoderInfo& from = encoder_state_ == kForcedFallback ? fallback_info : main_info;
    if (from.scaling_settings.thresholds) {
      info.scaling_settings =
          ScalingSettings(from.scaling_settings.thresholds->low,
                          from.scaling_settings.thresholds->high, forced_fallback_->min_pixels);
    } else {
      info.scaling_settings = ScalingSettings::kOff;
    }
  }
  return info;
}

}  // namespace webrtc
