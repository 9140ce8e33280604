#ifndef API_VIDEO_CODECS_VIDEO_DECODER_H_
#define API_VIDEO_CODECS_VIDEO_DECODER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "api/video/encoded_image.h"
#include "api/video/video_frame.h"
#include "api/video_codecs/video_codec.h"

namespace webrtc {

// Where a decoder delivers pictures; called on the decoding thread.
class DecodedImageCallback {
 public:
  virtual ~DecodedImageCallback() = default;
  virtual int32_t Decoded(VideoFrame& decoded_image) = 0;
  virtual void Decoded(VideoFrame& decoded_image, std::optional<int32_t> decode_time_ms,
                       std::optional<uint8_t> qp) {
    (void)decode_time_ms;
    (void)qp;
    Decoded(decoded_image);
  }
};

class VideoDecoder {
 public:
  struct DecoderInfo {
    std::string implementation_name = "unknown";
    bool is_hardware_accelerated = false;
  };

  virtual ~VideoDecoder() = default;

  virtual int32_t InitDecode(const VideoCodec* codec_settings, int32_t number_of_cores) = 0;
  // Bad input gives an error result and no picture; the decoder stays
  // usable and waits for a key frame.
  virtual int32_t Decode(const EncodedImage& input_image, bool missing_frames,
                         int64_t render_time_ms) = 0;
  virtual int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) = 0;
  virtual int32_t Release() = 0;
  virtual DecoderInfo GetDecoderInfo() const;
  virtual const char* ImplementationName() const;
};

}  // namespace webrtc

#endif  // API_VIDEO_CODECS_VIDEO_DECODER_H_
