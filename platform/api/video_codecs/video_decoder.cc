#include "api/video_codecs/video_decoder.h"

namespace webrtc {

VideoDecoder::DecoderInfo VideoDecoder::GetDecoderInfo() const {
  DecoderInfo info;
  info.implementation_name = ImplementationName();
  return info;
}

const char* VideoDecoder::ImplementationName() const { return "unknown"; }

}  // namespace webrtc
