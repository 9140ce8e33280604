#ifndef MODULES_VIDEO_CODING_CODECS_H264_H264_DECODER_IMPL_H_
#define MODULES_VIDEO_CODING_CODECS_H264_H264_DECODER_IMPL_H_

#include <vector>

#include "modules/video_coding/codecs/h264/include/h264.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace webrtc {

// H.264 decoding through FFmpeg's software decoder, one thread, no frame
// delay. A frame that does not decode (corrupt, or no SPS/PPS yet) gives
// an error so the receiver asks for a key frame; until one decodes, delta
// frames are refused.
class H264DecoderImpl : public H264Decoder {
 public:
  H264DecoderImpl();
  ~H264DecoderImpl() override;

  int32_t InitDecode(const VideoCodec* codec_settings, int32_t number_of_cores) override;
  int32_t Decode(const EncodedImage& input_image, bool missing_frames,
                 int64_t render_time_ms) override;
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) override;
  int32_t Release() override;
  const char* ImplementationName() const override { return "FFmpeg"; }

 private:
  bool OpenContext();
  int32_t ResetAfterError();

  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<uint8_t> padded_input_;
  DecodedImageCallback* decoded_image_callback_ = nullptr;
  bool key_frame_required_ = true;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_H264_H264_DECODER_IMPL_H_
