#include "api/audio_codecs/builtin_audio_codec_factories.h"

#include "modules/audio_coding/codecs/opus/audio_decoder_opus.h"
#include "modules/audio_coding/codecs/opus/audio_encoder_opus.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

class BuiltinAudioEncoderFactory : public AudioEncoderFactory {
 public:
  std::vector<AudioCodecEntry> GetSupportedEncoders() override {
    const SdpAudioFormat format = AudioEncoderOpusImpl::DefaultSdpFormat();
    auto config = AudioEncoderOpusImpl::SdpToConfig(format);
    return {{format, AudioEncoderOpusImpl::QueryAudioEncoder(*config)}};
  }

  std::optional<AudioCodecInfo> QueryAudioEncoder(const SdpAudioFormat& format) override {
    auto config = AudioEncoderOpusImpl::SdpToConfig(format);
    if (!config) return std::nullopt;
    return AudioEncoderOpusImpl::QueryAudioEncoder(*config);
  }

  std::unique_ptr<AudioEncoder> MakeAudioEncoder(int payload_type,
                                                 const SdpAudioFormat& format) override {
    auto config = AudioEncoderOpusImpl::SdpToConfig(format);
    if (!config) return nullptr;
    return AudioEncoderOpusImpl::MakeAudioEncoder(*config, payload_type);
  }
};

class BuiltinAudioDecoderFactory : public AudioDecoderFactory {
 public:
  std::vector<AudioCodecEntry> GetSupportedDecoders() override {
    AudioCodecInfo info;
    info.sample_rate_hz = 48000;
    info.num_channels = 2;
    info.default_bitrate_bps = AudioEncoderOpusImpl::DefaultBitrateBps(1);
    info.min_bitrate_bps = AudioEncoderOpusConfig::kMinBitrateBps;
    info.max_bitrate_bps = AudioEncoderOpusConfig::kMaxBitrateBps;
    return {{AudioEncoderOpusImpl::DefaultSdpFormat(), info}};
  }

  bool IsSupportedDecoder(const SdpAudioFormat& format) override {
    return AudioDecoderOpusImpl::SdpToConfig(format).has_value();
  }

  std::unique_ptr<AudioDecoder> MakeAudioDecoder(const SdpAudioFormat& format) override {
    auto config = AudioDecoderOpusImpl::SdpToConfig(format);
    if (!config) return nullptr;
    return AudioDecoderOpusImpl::MakeAudioDecoder(*config);
  }
};

}  // namespace

rtc::scoped_refptr<AudioEncoderFactory> CreateBuiltinAudioEncoderFactory() {
  return new rtc::RefCountedObject<BuiltinAudioEncoderFactory>();
}

rtc::scoped_refptr<AudioDecoderFactory> CreateBuiltinAudioDecoderFactory() {
  return new rtc::RefCountedObject<BuiltinAudioDecoderFactory>();
}

}  // namespace webrtc
