#ifndef MODULES_VIDEO_CODING_CODECS_VP8_LIBVPX_VP8_DECODER_H_
#define MODULES_VIDEO_CODING_CODECS_VP8_LIBVPX_VP8_DECODER_H_

#include <memory>

#include "api/video_codecs/video_decoder.h"

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

namespace webrtc {

// VP8 decoding through libvpx. After an error it refuses delta frames
// until a key frame decodes.
class LibvpxVp8Decoder : public VideoDecoder {
 public:
  LibvpxVp8Decoder();
  ~LibvpxVp8Decoder() override;

  int32_t InitDecode(const VideoCodec* codec_settings, int32_t number_of_cores) override;
  int32_t Decode(const EncodedImage& input_image, bool missing_frames,
                 int64_t render_time_ms) override;
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) override;
  int32_t Release() override;
  const char* ImplementationName() const override { return "libvpx"; }

 private:
  std::unique_ptr<vpx_codec_ctx_t> decoder_;
  DecodedImageCallback* callback_ = nullptr;
  bool key_frame_required_ = true;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_VP8_LIBVPX_VP8_DECODER_H_
