#ifndef MEDIA_ENGINE_ONLY_CODEC_FACTORIES_FOR_TEST_H_
#define MEDIA_ENGINE_ONLY_CODEC_FACTORIES_FOR_TEST_H_

// The built-in video codec factories narrowed to one codec (and for H.264
// one packetization mode), so that negotiation in a test has one choice.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"

namespace webrtc {
namespace test {

// Keeps only the formats a test wants, so negotiation has one choice.
inline bool Wanted(const SdpVideoFormat& f, const std::string& codec, const std::string& mode) {
  if (f.name != codec) return false;
  if (codec != "H264") return true;
  auto it = f.parameters.find("packetization-mode");
  return (it == f.parameters.end() ? std::string("0") : it->second) == mode;
}

class OnlyEncoders : public VideoEncoderFactory {
 public:
  OnlyEncoders(std::string codec, std::string mode)
      : codec_(std::move(codec)), mode_(std::move(mode)), base_(CreateBuiltinVideoEncoderFactory()) {}
  std::vector<SdpVideoFormat> GetSupportedFormats() const override {
    std::vector<SdpVideoFormat> out;
    for (const SdpVideoFormat& f : base_->GetSupportedFormats())
      if (Wanted(f, codec_, mode_)) out.push_back(f);
    return out;
  }
  std::unique_ptr<VideoEncoder> CreateVideoEncoder(const SdpVideoFormat& f) override {
    return base_->CreateVideoEncoder(f);
  }

 private:
  const std::string codec_, mode_;
  std::unique_ptr<VideoEncoderFactory> base_;
};

class OnlyDecoders : public VideoDecoderFactory {
 public:
  OnlyDecoders(std::string codec, std::string mode)
      : codec_(std::move(codec)), mode_(std::move(mode)), base_(CreateBuiltinVideoDecoderFactory()) {}
  std::vector<SdpVideoFormat> GetSupportedFormats() const override {
    std::vector<SdpVideoFormat> out;
    for (const SdpVideoFormat& f : base_->GetSupportedFormats())
      if (Wanted(f, codec_, mode_)) out.push_back(f);
    // Decoders often list H.264 without a mode: offer what the encoders do.
    if (out.empty()) {
      for (const SdpVideoFormat& f : OnlyEncoders(codec_, mode_).GetSupportedFormats()) out.push_back(f);
    }
    return out;
  }
  std::unique_ptr<VideoDecoder> CreateVideoDecoder(const SdpVideoFormat& f) override {
    return base_->CreateVideoDecoder(f);
  }

 private:
  const std::string codec_, mode_;
  std::unique_ptr<VideoDecoderFactory> base_;
};

}  // namespace test
}  // namespace webrtc

#endif  // MEDIA_ENGINE_ONLY_CODEC_FACTORIES_FOR_TEST_H_
