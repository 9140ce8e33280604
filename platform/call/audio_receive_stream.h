#ifndef CALL_AUDIO_RECEIVE_STREAM_H_
#define CALL_AUDIO_RECEIVE_STREAM_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_format.h"
#include "api/call/transport.h"
#include "api/media_frame_observers.h"
#include "api/scoped_refptr.h"
#include "api/rtp_extension.h"

namespace webrtc {

// One incoming audio stream of a Call: RTP in, decoded audio out to the
// mixer as a mixer source. Made and driven on the worker thread.
class AudioReceiveStream {
 public:
  struct Stats {
    uint32_t remote_ssrc = 0;
    int64_t payload_bytes_rcvd = 0;
    int64_t header_and_padding_bytes_rcvd = 0;
    uint32_t packets_rcvd = 0;
    int32_t packets_lost = -1;
    float fraction_lost = -1.0f;
    std::string codec_name;
    std::optional<int> codec_payload_type;
    int32_t jitter_ms = -1;
    uint32_t jitter_buffer_ms = 0;
    uint32_t jitter_buffer_preferred_ms = 0;
    uint32_t delay_estimate_ms = 0;
    int32_t audio_level = -1;
    double total_output_energy = 0.0;
    double total_output_duration = 0.0;
    uint64_t total_samples_received = 0;
    uint64_t concealed_samples = 0;
    uint64_t concealment_events = 0;
    uint64_t inserted_samples_for_deceleration = 0;
    uint64_t removed_samples_for_acceleration = 0;
    // Sum over the samples played out of the time each waited in the
    // jitter buffer, and how many samples that was (per channel).
    uint64_t jitter_buffer_delay_ms = 0;
    uint64_t jitter_buffer_emitted_count = 0;
    // Media packets the FEC receive stream rebuilt and handed in.
    uint64_t packets_recovered = 0;
    // What each 10 ms of playout was made of: the silence generator
    // before any packet, calls into the jitter buffer, decoded audio,
    // loss concealment, comfort noise, concealment during comfort noise,
    // muted output.
    int decoding_calls_to_silence_generator = 0;
    int decoding_calls_to_neteq = 0;
    int decoding_normal = 0;
    int decoding_plc = 0;
    int decoding_cng = 0;
    int decoding_plc_cng = 0;
    int decoding_muted_output = 0;
    float expand_rate = 0.0f;
    float speech_expand_rate = 0.0f;
    float accelerate_rate = 0.0f;
    float preemptive_expand_rate = 0.0f;
    float secondary_decoded_rate = 0.0f;
    uint32_t nacks_sent = 0;
    // Packets that came again as retransmissions (audio-retransmit flag).
    uint32_t retransmitted_packets_rcvd = 0;
    uint64_t late_packets_discarded = 0;
    int64_t capture_start_ntp_time_ms = 0;
    // Compact JSON of the FEC receiver's counters, empty without FEC.
    std::string fec_stats;
  };

  struct Config {
    struct Rtp {
      uint32_t remote_ssrc = 0;
      uint32_t local_ssrc = 0;
      bool transport_cc = false;
      struct Nack {
        int rtp_history_ms = 0;  // 0 is off
      } nack;
      std::vector<RtpExtension> extensions;
    } rtp;

    Transport* rtcp_send_transport = nullptr;  // not owned
    // Jitter buffer: capacity in packets, fast accelerate mode, minimum
    // delay (0 lets it follow the jitter alone).
    size_t jitter_buffer_max_packets = 200;
    bool jitter_buffer_fast_accelerate = false;
    int jitter_buffer_min_delay_ms = 0;
    std::map<int, SdpAudioFormat> decoder_map;
    rtc::scoped_refptr<AudioDecoderFactory> decoder_factory;
    std::string sync_group;
  };

  virtual const Config& GetConfig() const = 0;
  virtual void Reconfigure(const Config& config) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual Stats GetStats() const = 0;
  // Not owned; null removes. The first decoded frame played out raises
  // OnFirstAudioFrame once; the playout level goes to OnAudioLevel and the
  // summary to OnReceiverHistogramsUpdated.
  virtual void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) = 0;
  virtual void SetStatisticsObserver(StreamStatisticsObserver* observer) = 0;
  // Linear gain on the decoded audio, 0 to 10.
  virtual void SetGain(float gain) = 0;

 protected:
  virtual ~AudioReceiveStream() = default;
};

}  // namespace webrtc

#endif  // CALL_AUDIO_RECEIVE_STREAM_H_
