#ifndef MODULES_VIDEO_CODING_CODECS_VP8_LIBVPX_VP8_ENCODER_H_
#define MODULES_VIDEO_CODING_CODECS_VP8_LIBVPX_VP8_ENCODER_H_

#include <memory>
#include <vector>

#include "api/video/encoded_image.h"
#include "api/video_codecs/video_encoder.h"

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

namespace webrtc {

// VP8 through libvpx, one stream in real-time mode. Simulcast is refused
// (-15) so a simulcast adapter can run one encoder per layer.
class LibvpxVp8Encoder : public VideoEncoder {
 public:
  LibvpxVp8Encoder();
  ~LibvpxVp8Encoder() override;

  int32_t InitEncode(const VideoCodec* codec_settings, const Settings& settings) override;
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override;
  int32_t Release() override;
  int32_t Encode(const VideoFrame& frame,
                 const std::vector<VideoFrameType>* frame_types) override;
  void SetRates(const RateControlParameters& parameters) override;
  EncoderInfo GetEncoderInfo() const override;

 private:
  std::unique_ptr<vpx_codec_ctx_t> encoder_;
  vpx_codec_enc_cfg_t config_;
  VideoCodec codec_;
  EncodedImageCallback* callback_ = nullptr;
  EncodedImage encoded_image_;
  bool paused_ = false;
  bool key_frame_request_ = true;
  int64_t pts_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_VP8_LIBVPX_VP8_ENCODER_H_
