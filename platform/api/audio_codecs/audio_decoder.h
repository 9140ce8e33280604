#ifndef API_AUDIO_CODECS_AUDIO_DECODER_H_
#define API_AUDIO_CODECS_AUDIO_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

// An audio decoder. Decoding writes interleaved 16-bit samples.
class AudioDecoder {
 public:
  enum SpeechType { kSpeech = 1, kComfortNoise = 2 };

  virtual ~AudioDecoder() = default;

  virtual int SampleRateHz() const = 0;
  virtual size_t Channels() const = 0;

  // Decodes one packet into `decoded` (room for `max_decoded_samples`
  // samples over all channels). Returns the samples written over all
  // channels, or -1 for a packet that cannot be decoded; the decoder stays
  // usable.
  virtual int Decode(const uint8_t* encoded, size_t encoded_len, int16_t* decoded,
                     size_t max_decoded_samples, SpeechType* speech_type) = 0;

  // Rebuilds the packet before `encoded` from the redundancy carried in it
  // (in-band FEC). Same results as Decode; -1 when the packet carries none.
  virtual int DecodeRedundant(const uint8_t* encoded, size_t encoded_len, int16_t* decoded,
                              size_t max_decoded_samples, SpeechType* speech_type) {
    (void)encoded;
    (void)encoded_len;
    (void)decoded;
    (void)max_decoded_samples;
    (void)speech_type;
    return -1;
  }
  virtual bool PacketHasFec(const uint8_t* encoded, size_t encoded_len) const {
    (void)encoded;
    (void)encoded_len;
    return false;
  }

  // Samples per channel the packet decodes to, or -1 when unknown.
  virtual int PacketDuration(const uint8_t* encoded, size_t encoded_len) const = 0;

  // Concealment of `num_frames` lost 10 ms blocks into `decoded`; returns the
  // samples written over all channels, 0 when the codec has no concealment.
  virtual size_t DecodePlc(size_t num_frames, std::vector<int16_t>* decoded) {
    (void)num_frames;
    (void)decoded;
    return 0;
  }
  virtual bool HasDecodePlc() const { return false; }

  virtual void Reset() = 0;
};

}  // namespace webrtc

#endif  // API_AUDIO_CODECS_AUDIO_DECODER_H_
