#ifndef MODULES_VIDEO_CODING_CODECS_H264_H264_ENCODER_IMPL_H_
#define MODULES_VIDEO_CODING_CODECS_H264_H264_ENCODER_IMPL_H_

#include <memory>
#include <vector>

#include "api/video_codecs/sdp_video_format.h"
#include "modules/video_coding/codecs/h264/h264_base_encoder.h"
#include "modules/video_coding/codecs/h264/include/h264.h"

namespace webrtc {

// A thin selector: picks x264 or OpenH264 once, at construction, by the
// "Zelk-X264" trial, and forwards every call to it.
class H264EncoderImpl : public H264Encoder {
 public:
  explicit H264EncoderImpl(const SdpVideoFormat& format);
  ~H264EncoderImpl() override;

  int32_t InitEncode(const VideoCodec* codec_settings, const Settings& settings) override;
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override;
  int32_t Release() override;
  int32_t Encode(const VideoFrame& frame,
                 const std::vector<VideoFrameType>* frame_types) override;
  void SetRates(const RateControlParameters& parameters) override;

  void SetFecControllerOverride(FecControllerOverride*) override {}
  void OnPacketLossRateUpdate(float) override {}
  void OnRttUpdate(int64_t) override {}
  void OnLossNotification(const LossNotification&) override {}
  EncoderInfo GetEncoderInfo() const override;
  void SetUsageState(int) override {}
  void SendExternalVideoEncodedData(const EncodedImage&) override {}

  H264BaseEncoder* concrete_encoder() const { return m_Encoder.get(); }

 private:
  const std::unique_ptr<H264BaseEncoder> m_Encoder;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_H264_H264_ENCODER_IMPL_H_
