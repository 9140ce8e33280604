#ifndef API_AUDIO_CODECS_AUDIO_DECODER_FACTORY_H_
#define API_AUDIO_CODECS_AUDIO_DECODER_FACTORY_H_

#include <memory>
#include <vector>

#include "api/audio_codecs/audio_decoder.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/audio_codecs/audio_format.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

// Makes audio decoders for SDP formats. Shared between threads.
class AudioDecoderFactory : public rtc::RefCountInterface {
 public:
  virtual std::vector<AudioCodecEntry> GetSupportedDecoders() = 0;
  virtual bool IsSupportedDecoder(const SdpAudioFormat& format) = 0;
  // Null when the format is unsupported.
  virtual std::unique_ptr<AudioDecoder> MakeAudioDecoder(const SdpAudioFormat& format) = 0;

 protected:
  ~AudioDecoderFactory() override = default;
};

}  // namespace webrtc

#endif  // API_AUDIO_CODECS_AUDIO_DECODER_FACTORY_H_
