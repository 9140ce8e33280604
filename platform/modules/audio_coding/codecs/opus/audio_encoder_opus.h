#ifndef MODULES_AUDIO_CODING_CODECS_OPUS_AUDIO_ENCODER_OPUS_H_
#define MODULES_AUDIO_CODING_CODECS_OPUS_AUDIO_ENCODER_OPUS_H_

#include <memory>
#include <optional>
#include <vector>

#include "api/audio_codecs/audio_encoder.h"
#include "api/audio_codecs/audio_format.h"
#include "api/audio_codecs/opus/audio_encoder_opus_config.h"

struct OpusEncoder;

namespace webrtc {

// Opus over libopus. Not thread-safe: one encoding thread.
class AudioEncoderOpusImpl : public AudioEncoder {
 public:
  // The field trial that forces constant bit rate whatever SDP says.
  static constexpr char kAudioAdaptionTrial[] = "Zelk-AudioAdaption";

  // The encoder configuration for an SDP format, or none for a format that
  // is not opus/48000/2. Reads "stereo", "ptime", "minptime", "maxptime",
  // "maxplaybackrate", "useinbandfec", "usedtx", "maxaveragebitrate" and
  // "cbr"; values that do not parse are ignored.
  static std::optional<AudioEncoderOpusConfig> SdpToConfig(const SdpAudioFormat& format);
  static AudioCodecInfo QueryAudioEncoder(const AudioEncoderOpusConfig& config);
  // What we offer: opus/48000/2 with minptime 10 and in-band FEC.
  static SdpAudioFormat DefaultSdpFormat();
  // The encoder's default target for the channel count.
  static int DefaultBitrateBps(size_t num_channels);

  // Null (logged) for a configuration that is not IsOk or that libopus
  // refuses.
  static std::unique_ptr<AudioEncoderOpusImpl> MakeAudioEncoder(
      const AudioEncoderOpusConfig& config, int payload_type);

  ~AudioEncoderOpusImpl() override;
  AudioEncoderOpusImpl(const AudioEncoderOpusImpl&) = delete;
  AudioEncoderOpusImpl& operator=(const AudioEncoderOpusImpl&) = delete;

  int SampleRateHz() const override;
  size_t NumChannels() const override;
  int RtpTimestampRateHz() const override;
  size_t Num10MsFramesInNextPacket() const override;
  size_t Max10MsFramesInAPacket() const override;
  int GetTargetBitrate() const override;

  void Reset() override;
  bool SetFec(bool enable) override;
  bool SetDtx(bool enable) override;
  bool GetDtx() const override;
  bool SetApplication(Application application) override;
  void SetMaxPlaybackRate(int frequency_hz) override;
  void OnReceivedUplinkPacketLossFraction(float uplink_packet_loss_fraction) override;
  void OnReceivedUplinkBandwidth(int target_audio_bitrate_bps,
                                 std::optional<int64_t> bwe_period_ms) override;

  const AudioEncoderOpusConfig& config() const { return config_; }
  // The loss percentage the encoder protects against with FEC.
  int packet_loss_percent() const { return packet_loss_percent_; }

 protected:
  EncodedInfo EncodeImpl(uint32_t rtp_timestamp, const int16_t* audio,
                         std::vector<uint8_t>* encoded) override;

 private:
  AudioEncoderOpusImpl(const AudioEncoderOpusConfig& config, int payload_type, OpusEncoder* inst);
  // Pushes the whole configuration into libopus; false if it refused any of it.
  bool ApplyConfig();

  AudioEncoderOpusConfig config_;
  const int payload_type_;
  OpusEncoder* inst_;
  int packet_loss_percent_ = 0;
  std::vector<int16_t> input_buffer_;
  uint32_t first_timestamp_in_buffer_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_CODING_CODECS_OPUS_AUDIO_ENCODER_OPUS_H_
