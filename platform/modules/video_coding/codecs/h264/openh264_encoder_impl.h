#ifndef MODULES_VIDEO_CODING_CODECS_H264_OPENH264_ENCODER_IMPL_H_
#define MODULES_VIDEO_CODING_CODECS_H264_OPENH264_ENCODER_IMPL_H_

#include <cstdint>
#include <vector>

#include "api/video/encoded_image.h"
#include "api/video/i420_buffer.h"
#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_codec.h"
#include "modules/video_coding/codecs/h264/h264_base_encoder.h"
#include "modules/video_coding/codecs/h264/h264_layer_config.h"
#include "modules/video_coding/include/video_codec_interface.h"

#include <wels/codec_api.h>

namespace webrtc {

// H.264 through OpenH264, one encoder per simulcast layer (highest
// resolution first). Unlike stock x264 it makes real temporal layers.
class OpenH264EncoderImpl : public H264BaseEncoder {
 public:
  // OpenH264 worker threads for a machine with `cores` cores.
  static int NumberOfThreads(int cores);

  explicit OpenH264EncoderImpl(const SdpVideoFormat& format);
  ~OpenH264EncoderImpl() override;

  int32_t InitEncode(const VideoCodec* codec_settings,
                     const VideoEncoder::Settings& settings) override;
  int32_t Release() override;
  int32_t Encode(const VideoFrame& frame,
                 const std::vector<VideoFrameType>* frame_types) override;
  void SetRates(const VideoEncoder::RateControlParameters& parameters) override;
  const char* ImplementationName() const override { return "OpenH264"; }

  H264PacketizationMode packetization_mode() const { return packetization_mode_; }
  // The parameters layer `i` was started with; for tests.
  const SEncParamExt& layer_params(size_t i) const { return params_[i]; }

 private:
  SEncParamExt CreateEncoderParams(size_t i) const;

  std::vector<ISVCEncoder*> encoders_;
  std::vector<SSourcePicture> pictures_;
  std::vector<SEncParamExt> params_;
  std::vector<rtc::scoped_refptr<I420Buffer>> downscaled_buffers_;
  std::vector<H264LayerConfig> configurations_;
  std::vector<EncodedImage> encoded_images_;
  std::vector<int> tl0sync_limit_;

  VideoCodec codec_;
  H264PacketizationMode packetization_mode_;
  size_t max_payload_size_ = 0;
  int number_of_cores_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_H264_OPENH264_ENCODER_IMPL_H_
