#ifndef MODULES_VIDEO_CODING_CODECS_H264_X264_ENCODER_H_
#define MODULES_VIDEO_CODING_CODECS_H264_X264_ENCODER_H_

#include <cstdint>
#include <vector>

#include "api/video/encoded_image.h"
#include "api/video/i420_buffer.h"
#include "api/video_codecs/video_codec.h"
#include "modules/video_coding/codecs/h264/h264_base_encoder.h"
#include "modules/video_coding/codecs/h264/h264_layer_config.h"

extern "C" {
#include <x264.h>
}

namespace webrtc {

// H.264 through x264, one x264 encoder per simulcast layer (highest
// resolution first). The linked x264 is the stock library: it has no
// temporal layering, so every frame is reported as the only layer.
// InitEncode and Encode hold the base's mutex; the rest runs on the
// encoder queue.
class X264Encoder : public H264BaseEncoder {
 public:
  struct QpRange {
    int min;
    int max;
  };
  // The QP range x264 is given for a layer of `pixels` pixels.
  static QpRange QpRangeFor(int pixels, bool screenshare);

  X264Encoder();
  ~X264Encoder() override;

  int32_t InitEncode(const VideoCodec* codec_settings,
                     const VideoEncoder::Settings& settings) override;
  int32_t Release() override;
  int32_t Encode(const VideoFrame& frame,
                 const std::vector<VideoFrameType>* frame_types) override;
  void SetRates(const VideoEncoder::RateControlParameters& parameters) override;
  const char* ImplementationName() const override { return "ZMTH264Encoder"; }

  // The parameters of layer `i` as x264 uses them; for tests.
  const x264_param_t& layer_params(size_t i) const { return params_[i]; }
  const H264LayerConfig& layer_config(size_t i) const { return configurations_[i]; }

 private:
  void BuildParams(size_t layer, x264_param_t* param) const;

  std::vector<x264_t*> encoders_;
  std::vector<x264_param_t> params_;
  std::vector<EncodedImage> encoded_images_;
  std::vector<H264LayerConfig> configurations_;
  std::vector<rtc::scoped_refptr<I420Buffer>> downscaled_buffers_;
  std::vector<int64_t> frame_counters_;

  VideoCodec codec_;
  int number_of_cores_ = 0;
  size_t max_payload_size_ = 0;
  bool has_even_size_ = false;
  int even_width_ = 0;
  int even_height_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_H264_X264_ENCODER_H_
