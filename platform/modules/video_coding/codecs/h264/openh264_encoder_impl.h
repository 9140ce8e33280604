#ifndef MODULES_VIDEO_CODING_CODECS_H264_OPENH264_ENCODER_IMPL_H_
#define MODULES_VIDEO_CODING_CODECS_H264_OPENH264_ENCODER_IMPL_H_

#include <cstdint>
#include <optional>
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
  // What the library itself measured for layer `i` (input frame rate,
  // sent bitrate, ...); zeroed when it cannot say.
  SEncoderStatistics LayerStatistics(size_t i) const;

 private:
  SEncParamExt CreateEncoderParams(size_t i) const;
  // The library's timestamp for a frame rendered at `render_time_ms`.
  int64_t NextTimestampMs(int64_t render_time_ms);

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
  // Render time of the first frame since InitEncode, and the last
  // timestamp the library was given.
  std::optional<int64_t> first_render_time_ms_;
  int64_t last_timestamp_ms_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_H264_OPENH264_ENCODER_IMPL_H_
