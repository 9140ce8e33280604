#ifndef API_AUDIO_CODECS_BUILTIN_AUDIO_CODEC_FACTORIES_H_
#define API_AUDIO_CODECS_BUILTIN_AUDIO_CODEC_FACTORIES_H_

#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/scoped_refptr.h"

namespace webrtc {

// The codecs built into the platform: Opus.
rtc::scoped_refptr<AudioEncoderFactory> CreateBuiltinAudioEncoderFactory();
rtc::scoped_refptr<AudioDecoderFactory> CreateBuiltinAudioDecoderFactory();

}  // namespace webrtc

#endif  // API_AUDIO_CODECS_BUILTIN_AUDIO_CODEC_FACTORIES_H_
