#include "api/video_codecs/builtin_video_decoder_factory.h"

#include <strings.h>

#include "modules/video_coding/codecs/h264/include/h264.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

class BuiltinVideoDecoderFactory : public VideoDecoderFactory {
 public:
  std::vector<SdpVideoFormat> GetSupportedFormats() const override {
    std::vector<SdpVideoFormat> formats = {SdpVideoFormat("VP8")};
    for (const SdpVideoFormat& format : SupportedH264Codecs()) formats.push_back(format);
    return formats;
  }

  std::unique_ptr<VideoDecoder> CreateVideoDecoder(const SdpVideoFormat& format) override {
    if (strcasecmp(format.name.c_str(), "VP8") == 0) return VP8Decoder::Create();
    if (strcasecmp(format.name.c_str(), "H264") == 0) return H264Decoder::Create();
    RTC_LOG(LS_ERROR) << "Trying to create a decoder for an unsupported codec: " << format.name;
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<VideoDecoderFactory> CreateBuiltinVideoDecoderFactory() {
  return std::make_unique<BuiltinVideoDecoderFactory>();
}

}  // namespace webrtc
