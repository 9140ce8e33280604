#ifndef MODULES_AUDIO_CODING_CODECS_OPUS_AUDIO_DECODER_OPUS_H_
#define MODULES_AUDIO_CODING_CODECS_OPUS_AUDIO_DECODER_OPUS_H_

#include <memory>
#include <optional>
#include <vector>

#include "api/audio_codecs/audio_decoder.h"
#include "api/audio_codecs/audio_format.h"

struct OpusDecoder;

namespace webrtc {

// Opus decoding over libopus, at 48 kHz. Packets from the network go
// straight in: a malformed one gives -1 and leaves the decoder usable.
class AudioDecoderOpusImpl : public AudioDecoder {
 public:
  struct Config {
    size_t num_channels = 1;
  };

  // For opus/48000/2: stereo when the format says the far end sends stereo
  // ("sprop-stereo") or that we receive it ("stereo"); none otherwise.
  static std::optional<Config> SdpToConfig(const SdpAudioFormat& format);
  // Null for a channel count other than 1 or 2.
  static std::unique_ptr<AudioDecoderOpusImpl> MakeAudioDecoder(const Config& config);

  // True when the first frame of `payload` carries redundancy (LBRR) for
  // the packet before it. Only SILK and hybrid frames can.
  static bool PacketHasFecStatic(const uint8_t* payload, size_t payload_length);

  ~AudioDecoderOpusImpl() override;
  AudioDecoderOpusImpl(const AudioDecoderOpusImpl&) = delete;
  AudioDecoderOpusImpl& operator=(const AudioDecoderOpusImpl&) = delete;

  int SampleRateHz() const override;
  size_t Channels() const override;
  int Decode(const uint8_t* encoded, size_t encoded_len, int16_t* decoded,
             size_t max_decoded_samples, SpeechType* speech_type) override;
  int DecodeRedundant(const uint8_t* encoded, size_t encoded_len, int16_t* decoded,
                      size_t max_decoded_samples, SpeechType* speech_type) override;
  bool PacketHasFec(const uint8_t* encoded, size_t encoded_len) const override;
  int PacketDuration(const uint8_t* encoded, size_t encoded_len) const override;
  size_t DecodePlc(size_t num_frames, std::vector<int16_t>* decoded) override;
  bool HasDecodePlc() const override { return true; }
  void Reset() override;

 private:
  AudioDecoderOpusImpl(size_t num_channels, OpusDecoder* inst);
  int DecodeInternal(const uint8_t* encoded, size_t encoded_len, int16_t* decoded,
                     size_t max_decoded_samples, SpeechType* speech_type, bool fec);

  const size_t channels_;
  OpusDecoder* const inst_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_CODECS_OPUS_AUDIO_DECODER_OPUS_H_
