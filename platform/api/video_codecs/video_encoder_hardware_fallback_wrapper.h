#ifndef API_VIDEO_CODECS_VIDEO_ENCODER_HARDWARE_FALLBACK_WRAPPER_H_
#define API_VIDEO_CODECS_VIDEO_ENCODER_HARDWARE_FALLBACK_WRAPPER_H_

#include <memory>
#include <optional>

#include "api/video_codecs/video_encoder.h"

namespace webrtc {

// Starts on the software encoder and moves to the hardware one when the
// codec settings force it, after repeated hardware start-ups, or when the
// adaptation reports overuse (usage state 3); moves back to software when
// the hardware encoder asks for it (-13). Runs on the encoder queue.
class VideoEncoderHardwareFallbackWrapper : public VideoEncoder {
 public:
  enum EncoderState {
    kUninitialized = 0,
    kMainEncoderUsed = 1,
    kFallbackDueToFailure = 2,
    kForcedFallback = 3,
  };
  static constexpr int kUsageStateOveruse = 3;

  VideoEncoderHardwareFallbackWrapper(std::unique_ptr<VideoEncoder> software_encoder,
                                      std::unique_ptr<VideoEncoder> hardware_encoder);
  ~VideoEncoderHardwareFallbackWrapper() override;

  void SetFecControllerOverride(FecControllerOverride* fec_controller_override) override;
  int32_t InitEncode(const VideoCodec* codec_settings, const Settings& settings) override;
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override;
  int32_t Release() override;
  int32_t Encode(const VideoFrame& frame,
                 const std::vector<VideoFrameType>* frame_types) override;
  void SetRates(const RateControlParameters& parameters) override;
  void OnPacketLossRateUpdate(float packet_loss_rate) override;
  void OnRttUpdate(int64_t rtt_ms) override;
  void OnLossNotification(const LossNotification& loss_notification) override;
  EncoderInfo GetEncoderInfo() const override;
  void SetUsageState(int usage_state) override { usage_state_ = usage_state; }
  void SendExternalVideoEncodedData(const EncodedImage&) override {}

  EncoderState encoder_state() const { return encoder_state_; }
  unsigned fallback_count() const { return fallback_count_; }

 private:
  struct ForcedFallbackParams {
    int min_pixels;
    int max_pixels;
  };
  static std::optional<ForcedFallbackParams> ParseFallbackParamsFromFieldTrials();

  bool TryInitForcedFallbackEncoder();
  bool InitFallbackEncoder(bool is_forced);
  void PrimeEncoder(VideoEncoder* encoder) const;
  int32_t EncodeWithFallbackEncoder(const VideoFrame& frame,
                                    const std::vector<VideoFrameType>* frame_types);
  VideoEncoder* current_encoder() const;

  // Owned; the main encoder is the software one.
  const std::unique_ptr<VideoEncoder> encoder_;
  const std::unique_ptr<VideoEncoder> fallback_encoder_;
  const std::optional<ForcedFallbackParams> forced_fallback_;

  EncoderState encoder_state_ = kUninitialized;
  VideoCodec codec_settings_;
  std::optional<Settings> encoder_settings_;
  std::optional<RateControlParameters> rate_control_parameters_;
  std::optional<float> packet_loss_;
  std::optional<int64_t> rtt_;
  std::optional<LossNotification> loss_notification_;
  FecControllerOverride* fec_controller_override_ = nullptr;
  EncodedImageCallback* callback_ = nullptr;
  unsigned fallback_count_ = 0;
  bool using_hardware_ = false;
  int usage_state_ = 0;
};

}  // namespace webrtc

#endif  // API_VIDEO_CODECS_VIDEO_ENCODER_HARDWARE_FALLBACK_WRAPPER_H_
