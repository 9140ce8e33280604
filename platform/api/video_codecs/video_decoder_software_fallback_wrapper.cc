#include "api/video_codecs/video_decoder_software_fallback_wrapper.h"

#include <optional>
#include <string>

#include "modules/video_coding/include/video_error_codes.h"
#include "rtc_base/checks.h"
#include "rtc_base/logging.h"

#define CODEC_REPORT(sev)                                                                 \
  ::rtc::LogMessageVoidify() & ::rtc::LogMessage(__FILE__, __LINE__, ::rtc::sev,          \
                                                 ::rtc::kLogModuleCodec,                  \
                                                 ::rtc::kLogTypeKernal, true)             \
                                   .stream()

namespace webrtc {
namespace {

class VideoDecoderSoftwareFallbackWrapper final : public VideoDecoder {
 public:
  VideoDecoderSoftwareFallbackWrapper(std::unique_ptr<VideoDecoder> sw_decoder,
                                      std::unique_ptr<VideoDecoder> hw_decoder)
      : hw_decoder_(std::move(hw_decoder)), fallback_decoder_(std::move(sw_decoder)) {
    RTC_CHECK(hw_decoder_ && fallback_decoder_);
    implementation_name_ = std::string(fallback_decoder_->ImplementationName()) +
                           " (fallback from: " + hw_decoder_->ImplementationName() + ")";
  }
  ~VideoDecoderSoftwareFallbackWrapper() override { Release(); }

  int32_t InitDecode(const VideoCodec* codec_settings, int32_t number_of_cores) override {
    codec_settings_ = *codec_settings;
    number_of_cores_ = number_of_cores;
    const int32_t ret = hw_decoder_->InitDecode(codec_settings, number_of_cores);
    if (ret == WEBRTC_VIDEO_CODEC_OK) {
      CODEC_REPORT(LS_WARNING) << "use hardware decoding.";
      decoder_type_ = DecoderType::kHardware;
      return ret;
    }
    decoder_type_ = DecoderType::kNone;
    return InitFallbackDecoder() ? WEBRTC_VIDEO_CODEC_OK : ret;
  }

  int32_t Decode(const EncodedImage& input_image, bool missing_frames,
                 int64_t render_time_ms) override {
    switch (decoder_type_) {
      case DecoderType::kNone:
        return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
      case DecoderType::kHardware: {
        const int32_t ret = hw_decoder_->Decode(input_image, missing_frames, render_time_ms);
        if (ret != WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE) return ret;
        if (!InitFallbackDecoder()) return ret;
        // The software decoder needs a key frame to start from.
        if (input_image._frameType != VideoFrameType::kVideoFrameKey) {
          return WEBRTC_VIDEO_CODEC_ERROR;
        }
        return fallback_decoder_->Decode(input_image, missing_frames, render_time_ms);
      }
      case DecoderType::kFallback:
        return fallback_decoder_->Decode(input_image, missing_frames, render_time_ms);
    }
    return WEBRTC_VIDEO_CODEC_ERROR;
  }

  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) override {
    callback_ = callback;
    return active_decoder().RegisterDecodeCompleteCallback(callback);
  }

  int32_t Release() override {
    int32_t ret = WEBRTC_VIDEO_CODEC_OK;
    if (decoder_type_ != DecoderType::kNone) ret = active_decoder().Release();
    decoder_type_ = DecoderType::kNone;
    return ret;
  }

  DecoderInfo GetDecoderInfo() const override {
    DecoderInfo info = active_decoder().GetDecoderInfo();
    if (decoder_type_ == DecoderType::kFallback) info.implementation_name = implementation_name_;
    return info;
  }
  const char* ImplementationName() const override {
    return decoder_type_ == DecoderType::kFallback ? implementation_name_.c_str()
                                                   : active_decoder().ImplementationName();
  }

 private:
  enum class DecoderType { kNone, kHardware, kFallback };

  bool InitFallbackDecoder() {
    CODEC_REPORT(LS_WARNING) << "Decoder falling back to software decoding.";
    if (fallback_decoder_->InitDecode(&codec_settings_, number_of_cores_) !=
        WEBRTC_VIDEO_CODEC_OK) {
      RTC_LOG(LS_ERROR) << "Failed to initialize software-decoder fallback.";
      decoder_type_ = DecoderType::kNone;
      return false;
    }
    if (decoder_type_ == DecoderType::kHardware) hw_decoder_->Release();
    decoder_type_ = DecoderType::kFallback;
    if (callback_) fallback_decoder_->RegisterDecodeCompleteCallback(callback_);
    return true;
  }

  VideoDecoder& active_decoder() const {
    return decoder_type_ == DecoderType::kFallback ? *fallback_decoder_ : *hw_decoder_;
  }

  const std::unique_ptr<VideoDecoder> hw_decoder_;
  const std::unique_ptr<VideoDecoder> fallback_decoder_;
  std::string implementation_name_;
  DecoderType decoder_type_ = DecoderType::kNone;
  VideoCodec codec_settings_;
  int32_t number_of_cores_ = 1;
  DecodedImageCallback* callback_ = nullptr;
};

}  // namespace

std::unique_ptr<VideoDecoder> CreateVideoDecoderSoftwareFallbackWrapper(
    std::unique_ptr<VideoDecoder> sw_fallback_decoder, std::unique_ptr<VideoDecoder> hw_decoder) {
  return std::make_unique<VideoDecoderSoftwareFallbackWrapper>(std::move(sw_fallback_decoder),
                                                               std::move(hw_decoder));
}

}  // namespace webrtc
