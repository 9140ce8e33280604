#ifndef API_AUDIO_CODECS_AUDIO_ENCODER_FACTORY_H_
#define API_AUDIO_CODECS_AUDIO_ENCODER_FACTORY_H_

#include <memory>
#include <optional>
#include <vector>

#include "api/audio_codecs/audio_encoder.h"
#include "api/audio_codecs/audio_format.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

struct AudioCodecEntry {
  SdpAudioFormat format;
  AudioCodecInfo info;
};

// Makes audio encoders for SDP formats. Shared between threads.
class AudioEncoderFactory : public rtc::RefCountInterface {
 public:
  // The formats we offer, best first.
  virtual std::vector<AudioCodecEntry> GetSupportedEncoders() = 0;
  // What an encoder for `format` would do; none when unsupported.
  virtual std::optional<AudioCodecInfo> QueryAudioEncoder(const SdpAudioFormat& format) = 0;
  // Null when the format is unsupported or its parameters are unusable.
  virtual std::unique_ptr<AudioEncoder> MakeAudioEncoder(int payload_type,
                                                         const SdpAudioFormat& format) = 0;

 protected:
  ~AudioEncoderFactory() override = default;
};

}  // namespace webrtc

#endif  // API_AUDIO_CODECS_AUDIO_ENCODER_FACTORY_H_
