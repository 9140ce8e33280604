#include "api/video_codecs/video_encoder_software_fallback_wrapper.h"

#include <cstdio>
#include <numeric>
#include <optional>
#include <string>

#include "api/video/i420_buffer.h"
#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "system_wrappers/include/field_trial.h"

// Report-flagged codec lines of the platform's wrappers.
#define CODEC_REPORT(sev)                                                                 \
  ::rtc::LogMessageVoidify() & ::rtc::LogMessage(__FILE__, __LINE__, ::rtc::sev,          \
                                                 ::rtc::kLogModuleCodec,                  \
                                                 ::rtc::kLogTypeKernal, true)             \
                                   .stream()

namespace webrtc {
namespace {

constexpr char kForcedFallbackTrial[] = "WebRTC-VP8-Forced-Fallback-Encoder-v2";
constexpr int kDefaultMinPixels = 320 * 180;
constexpr int kDefaultMaxPixels = 320 * 240;

struct ForcedFallbackParams {
  int min_pixels = kDefaultMinPixels;
  int max_pixels = kDefaultMaxPixels;
};

std::optional<ForcedFallbackParams> ParseForcedFallbackParams() {
  if (!field_trial::IsEnabled(kForcedFallbackTrial)) return std::nullopt;
  const std::string group = field_trial::FindFullName(kForcedFallbackTrial);
  int min_pixels = 0, max_pixels = 0, min_bps = 0;
  if (sscanf(group.c_str(), "Enabled-%d,%d,%d", &min_pixels, &max_pixels, &min_bps) != 3) {
    RTC_LOG(LS_WARNING) << "Invalid number of forced fallback parameters provided.";
    return std::nullopt;
  }
  if (min_pixels <= 0 || max_pixels < min_pixels || min_bps <= 0) {
    RTC_LOG(LS_WARNING) << "Invalid forced fallback parameter value provided.";
    return std::nullopt;
  }
  return ForcedFallbackParams{min_pixels, max_pixels};
}

class VideoEncoderSoftwareFallbackWrapper final : public VideoEncoder {
 public:
  VideoEncoderSoftwareFallbackWrapper(std::unique_ptr<VideoEncoder> sw_encoder,
                                      std::unique_ptr<VideoEncoder> hw_encoder)
      : fallback_encoder_(std::move(sw_encoder)),
        encoder_(std::move(hw_encoder)),
        forced_fallback_(ParseForcedFallbackParams()) {
    RTC_CHECK(fallback_encoder_ && encoder_);
  }
  ~VideoEncoderSoftwareFallbackWrapper() override = default;

  void SetFecControllerOverride(FecControllerOverride* fec_controller_override) override {
    fec_controller_override_ = fec_controller_override;
    current_encoder()->SetFecControllerOverride(fec_controller_override);
  }

  int32_t InitEncode(const VideoCodec* codec_settings, const Settings& settings) override {
    codec_settings_ = *codec_settings;
    encoder_settings_ = settings;
    rate_control_parameters_.reset();

    if (TryInitForcedFallbackEncoder()) {
      PrimeEncoder(current_encoder());
      return WEBRTC_VIDEO_CODEC_OK;
    }
    const int32_t ret = encoder_->InitEncode(codec_settings, settings);
    if (ret == WEBRTC_VIDEO_CODEC_OK) {
      CODEC_REPORT(LS_INFO) << "use hardware encoder";
      if (encoder_state_ == EncoderState::kFallbackDueToFailure ||
          encoder_state_ == EncoderState::kForcedFallback) {
        fallback_encoder_->Release();
      }
      encoder_state_ = EncoderState::kMainEncoderUsed;
      PrimeEncoder(current_encoder());
      return ret;
    }
    if (ret == WEBRTC_VIDEO_CODEC_ERR_SIMULCAST_PARAMETERS_NOT_SUPPORTED) {
      // Software would refuse the same layers; the caller reconfigures.
      encoder_state_ = EncoderState::kUninitialized;
      return ret;
    }
    if (InitFallbackEncoder(/*is_forced=*/false)) {
      PrimeEncoder(current_encoder());
      return WEBRTC_VIDEO_CODEC_OK;
    }
    encoder_state_ = EncoderState::kUninitialized;
    return ret;
  }

  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override {
    callback_ = callback;
    return current_encoder()->RegisterEncodeCompleteCallback(callback);
  }

  int32_t Release() override {
    if (encoder_state_ == EncoderState::kUninitialized) return WEBRTC_VIDEO_CODEC_OK;
    const int32_t ret = current_encoder()->Release();
    encoder_state_ = EncoderState::kUninitialized;
    return ret;
  }

  int32_t Encode(const VideoFrame& frame,
                 const std::vector<VideoFrameType>* frame_types) override {
    switch (encoder_state_) {
      case EncoderState::kUninitialized:
        return WEBRTC_VIDEO_CODEC_ERROR;
      case EncoderState::kMainEncoderUsed: {
        const int32_t ret = encoder_->Encode(frame, frame_types);
        if (ret == WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE && InitFallbackEncoder(false)) {
          PrimeEncoder(current_encoder());
          return EncodeWithFallback(frame, frame_types);
        }
        return ret;
      }
      case EncoderState::kFallbackDueToFailure:
      case EncoderState::kForcedFallback:
        return fallback_encoder_->Encode(frame, frame_types);
    }
    return WEBRTC_VIDEO_CODEC_ERROR;
  }

  void SetRates(const RateControlParameters& parameters) override {
    rate_control_parameters_ = parameters;
    current_encoder()->SetRates(parameters);
  }
  void OnPacketLossRateUpdate(float packet_loss_rate) override {
    packet_loss_ = packet_loss_rate;
    current_encoder()->OnPacketLossRateUpdate(packet_loss_rate);
  }
  void OnRttUpdate(int64_t rtt_ms) override {
    rtt_ = rtt_ms;
    current_encoder()->OnRttUpdate(rtt_ms);
  }
  void OnLossNotification(const LossNotification& loss_notification) override {
    loss_notification_ = loss_notification;
    current_encoder()->OnLossNotification(loss_notification);
  }

  EncoderInfo GetEncoderInfo() const override {
    EncoderInfo fallback_info = fallback_encoder_->GetEncoderInfo();
    EncoderInfo main_info = encoder_->GetEncoderInfo();
    EncoderInfo info = IsFallbackActive() ? fallback_info : main_info;
    info.requested_resolution_alignment = std::lcm(
        std::max(1, fallback_info.requested_resolution_alignment),
        std::max(1, main_info.requested_resolution_alignment));
    info.apply_alignment_to_all_simulcast_layers =
        fallback_info.apply_alignment_to_all_simulcast_layers ||
        main_info.apply_alignment_to_all_simulcast_layers;
    if (forced_fallback_) {
      const EncoderInfo& scaling_from =
          encoder_state_ == EncoderState::kForcedFallback ? fallback_info : main_info;
      if (scaling_from.scaling_settings.thresholds) {
        info.scaling_settings = ScalingSettings(scaling_from.scaling_settings.thresholds->low,
                                                scaling_from.scaling_settings.thresholds->high,
                                                forced_fallback_->min_pixels);
      } else {
        info.scaling_settings = ScalingSettings::kOff;
      }
    }
    return info;
  }

  void SetUsageState(int usage_state) override { current_encoder()->SetUsageState(usage_state); }

 private:
  enum class EncoderState { kUninitialized, kMainEncoderUsed, kFallbackDueToFailure, kForcedFallback };

  bool IsFallbackActive() const {
    return encoder_state_ == EncoderState::kForcedFallback ||
           encoder_state_ == EncoderState::kFallbackDueToFailure;
  }

  VideoEncoder* current_encoder() const {
    return IsFallbackActive() ? fallback_encoder_.get() : encoder_.get();
  }

  bool TryInitForcedFallbackEncoder() {
    if (!forced_fallback_ || codec_settings_.codecType != kVideoCodecVP8 ||
        codec_settings_.numberOfSimulcastStreams > 1) {
      return false;
    }
    if (codec_settings_.width * codec_settings_.height > forced_fallback_->max_pixels) {
      return false;
    }
    RTC_LOG(LS_INFO) << "Request forced SW encoder fallback: " << codec_settings_.width << "x"
                     << codec_settings_.height;
    return InitFallbackEncoder(/*is_forced=*/true);
  }

  bool InitFallbackEncoder(bool is_forced) {
    CODEC_REPORT(LS_WARNING) << "Encoder falling back to software encoding.";
    const int32_t ret = fallback_encoder_->InitEncode(&codec_settings_, *encoder_settings_);
    if (ret != WEBRTC_VIDEO_CODEC_OK) {
      CODEC_REPORT(LS_ERROR) << "Failed to initialize software-encoder fallback. ret: " << ret;
      fallback_encoder_->Release();
      return false;
    }
    if (encoder_state_ == EncoderState::kMainEncoderUsed) encoder_->Release();
    encoder_state_ = is_forced ? EncoderState::kForcedFallback : EncoderState::kFallbackDueToFailure;
    return true;
  }

  void PrimeEncoder(VideoEncoder* encoder) const {
    if (callback_) encoder->RegisterEncodeCompleteCallback(callback_);
    if (rate_control_parameters_) encoder->SetRates(*rate_control_parameters_);
    if (rtt_) encoder->OnRttUpdate(*rtt_);
    if (packet_loss_) encoder->OnPacketLossRateUpdate(*packet_loss_);
    if (fec_controller_override_) encoder->SetFecControllerOverride(fec_controller_override_);
    if (loss_notification_) encoder->OnLossNotification(*loss_notification_);
  }

  int32_t EncodeWithFallback(const VideoFrame& frame,
                             const std::vector<VideoFrameType>* frame_types) {
    if (frame.video_frame_buffer()->type() != VideoFrameBuffer::Type::kNative ||
        fallback_encoder_->GetEncoderInfo().supports_native_handle) {
      return fallback_encoder_->Encode(frame, frame_types);
    }
    RTC_LOG(LS_INFO) << "Fallback encoder does not support native handle - converting frame to I420";
    rtc::scoped_refptr<I420BufferInterface> i420 = frame.video_frame_buffer()->ToI420();
    if (!i420) {
      RTC_LOG(LS_ERROR) << "Failed to convert from to I420";
      return WEBRTC_VIDEO_CODEC_ENCODER_FAILURE;
    }
    rtc::scoped_refptr<VideoFrameBuffer> scaled =
        i420->Scale(codec_settings_.width, codec_settings_.height);
    if (!scaled) {
      RTC_LOG(LS_ERROR) << "Failed to scale video frame.";
      return WEBRTC_VIDEO_CODEC_ENCODER_FAILURE;
    }
    VideoFrame copy = frame;
    copy.set_video_frame_buffer(scaled);
    copy.set_update_rect(VideoFrame::UpdateRect{0, 0, scaled->width(), scaled->height()});
    return fallback_encoder_->Encode(copy, frame_types);
  }

  const std::unique_ptr<VideoEncoder> fallback_encoder_;
  const std::unique_ptr<VideoEncoder> encoder_;
  const std::optional<ForcedFallbackParams> forced_fallback_;

  EncoderState encoder_state_ = EncoderState::kUninitialized;
  VideoCodec codec_settings_;
  std::optional<Settings> encoder_settings_;
  std::optional<RateControlParameters> rate_control_parameters_;
  std::optional<float> packet_loss_;
  std::optional<int64_t> rtt_;
  std::optional<LossNotification> loss_notification_;
  FecControllerOverride* fec_controller_override_ = nullptr;
  EncodedImageCallback* callback_ = nullptr;
};

}  // namespace

std::unique_ptr<VideoEncoder> CreateVideoEncoderSoftwareFallbackWrapper(
    std::unique_ptr<VideoEncoder> sw_fallback_encoder, std::unique_ptr<VideoEncoder> hw_encoder) {
  return std::make_unique<VideoEncoderSoftwareFallbackWrapper>(std::move(sw_fallback_encoder),
                                                               std::move(hw_encoder));
}

}  // namespace webrtc
