#ifndef API_AUDIO_CODECS_AUDIO_ENCODER_H_
#define API_AUDIO_CODECS_AUDIO_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace webrtc {

// An audio encoder fed 10 ms at a time. Encode buffers blocks until a whole
// packet (Num10MsFramesInNextPacket blocks) is there and then appends the
// packet to `encoded`; for the other blocks it appends nothing.
class AudioEncoder {
 public:
  enum class Application { kSpeech, kAudio };

  struct EncodedInfo {
    size_t encoded_bytes = 0;
    uint32_t encoded_timestamp = 0;
    int payload_type = 0;
    // A packet is worth sending even when empty (a DTX pause marker).
    bool send_even_if_empty = false;
    // False for the comfort-noise and silence packets of DTX.
    bool speech = true;
  };

  virtual ~AudioEncoder() = default;

  virtual int SampleRateHz() const = 0;
  virtual size_t NumChannels() const = 0;
  // RTP timestamps count at this rate (the sample rate for most codecs).
  virtual int RtpTimestampRateHz() const { return SampleRateHz(); }
  // The payload type of what this encoder produces when it is fed encoded
  // data directly.
  virtual int GetPayloadType() const { return 127; }

  virtual size_t Num10MsFramesInNextPacket() const = 0;
  virtual size_t Max10MsFramesInAPacket() const = 0;
  virtual int GetTargetBitrate() const = 0;

  // `audio` is one 10 ms block: SampleRateHz() / 100 samples per channel,
  // interleaved. A block of the wrong length is refused (nothing encoded,
  // encoded_bytes 0) and logged.
  EncodedInfo Encode(uint32_t rtp_timestamp, const int16_t* audio, size_t num_samples,
                     std::vector<uint8_t>* encoded);

  // Drops buffered audio and codec state.
  virtual void Reset() = 0;

  virtual bool SetFec(bool enable) { return !enable; }
  virtual bool SetDtx(bool enable) { return !enable; }
  virtual bool GetDtx() const { return false; }
  virtual bool SetApplication(Application) { return false; }
  virtual void SetMaxPlaybackRate(int) {}
  virtual void OnReceivedUplinkPacketLossFraction(float) {}
  virtual void OnReceivedUplinkBandwidth(int target_audio_bitrate_bps,
                                         std::optional<int64_t> bwe_period_ms) {
    (void)target_audio_bitrate_bps;
    (void)bwe_period_ms;
  }

 protected:
  virtual EncodedInfo EncodeImpl(uint32_t rtp_timestamp, const int16_t* audio,
                                 std::vector<uint8_t>* encoded) = 0;
};

}  // namespace webrtc

#endif  // API_AUDIO_CODECS_AUDIO_ENCODER_H_
