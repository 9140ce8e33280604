#ifndef CALL_AUDIO_SEND_STREAM_H_
#define CALL_AUDIO_SEND_STREAM_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/audio/audio_frame.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/audio_codecs/audio_format.h"
#include "api/call/transport.h"
#include "api/media_frame_observers.h"
#include "api/scoped_refptr.h"
#include "call/audio_sender.h"
#include "modules/audio_processing/include/audio_processing_statistics.h"
#include "api/rtp_extension.h"

namespace webrtc {

// One outgoing audio stream of a Call: captured 10 ms frames in, encoded
// RTP out through the Call's pacer. Made and driven on the worker thread;
// SendAudioData comes from the audio capture thread.
class AudioSendStream : public AudioSender {
 public:
  struct Stats {
    uint32_t local_ssrc = 0;
    int64_t payload_bytes_sent = 0;
    int64_t header_and_padding_bytes_sent = 0;
    int64_t retransmitted_bytes_sent = 0;
    uint32_t packets_sent = 0;
    uint32_t retransmitted_packets_sent = 0;
    int32_t packets_lost = -1;
    float fraction_lost = -1.0f;
    std::string codec_name;
    std::optional<int> codec_payload_type;
    int32_t jitter_ms = -1;
    int64_t rtt_ms = -1;
    int16_t audio_level = 0;  // 0..32767, the last capture level
    double total_input_energy = 0.0;
    double total_input_duration = 0.0;
    uint32_t nacks_received = 0;
    int64_t target_bitrate_bps = 0;
    // Packets the FEC sender made on its SSRC (not in packets_sent).
    uint32_t fec_packets_sent = 0;
    // Compact JSON of the FEC sender's counters, empty without FEC: an
    // array of one object, as the video sender writes one per substream.
    std::string fec_stats;
    // The capture processing shared by every sending stream of the audio
    // state: echo canceller values and counters, voice and typing.
    AudioProcessingStats apm_statistics;
  };

  struct Config {
    explicit Config(Transport* send_transport) : send_transport(send_transport) {}

    struct Rtp {
      uint32_t ssrc = 0;
      std::vector<RtpExtension> extensions;
      struct Nack {
        int rtp_history_ms = 0;  // 0 is off
      } nack;
      std::string mid;
      std::string c_name;
      // FEC on its own SSRC: kind 2 FlexFEC, 3 CRs FEC, other values none.
      uint32_t fec_ssrc = 0;
      int fec_kind = 0;
    } rtp;

    Transport* send_transport = nullptr;  // not owned
    int min_bitrate_bps = -1;
    int max_bitrate_bps = -1;

    struct SendCodecSpec {
      SendCodecSpec(int payload_type, const SdpAudioFormat& format)
          : payload_type(payload_type), format(format) {}
      int payload_type;
      SdpAudioFormat format;
      bool nack_enabled = false;
      bool transport_cc_enabled = false;
      std::optional<int> target_bitrate_bps;
      std::optional<int> fec_payload_type;
    };
    std::optional<SendCodecSpec> send_codec_spec;
    rtc::scoped_refptr<AudioEncoderFactory> encoder_factory;
  };

  virtual const Config& GetConfig() const = 0;
  virtual void Reconfigure(const Config& config) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // One captured 10 ms frame, already processed.
  void SendAudioData(std::unique_ptr<AudioFrame> audio_frame) override = 0;
  virtual void SetMuted(bool muted) = 0;
  virtual Stats GetStats() const = 0;
  // Not owned; null removes. The first RTP packet of the stream raises
  // OnSendFirstLocalAudioFrame once; the capture level goes to
  // OnAudioLevel and the summary to OnSenderHistogramsUpdated.
  virtual void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) = 0;
  virtual void SetStatisticsObserver(StreamStatisticsObserver* observer) = 0;

 protected:
  ~AudioSendStream() override = default;
};

}  // namespace webrtc

#endif  // CALL_AUDIO_SEND_STREAM_H_
