#ifndef AUDIO_CHANNEL_RECEIVE_H_
#define AUDIO_CHANNEL_RECEIVE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/audio/audio_frame.h"
#include "api/audio/audio_mixer.h"
#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_format.h"
#include "api/call/transport.h"
#include "api/media_frame_observers.h"
#include "api/scoped_refptr.h"
#include "audio/audio_level.h"
#include "common_audio/resampler/include/push_resampler.h"
#include "modules/audio_coding/neteq/neteq_statistics.h"
#include "modules/rtp_rtcp/include/receive_statistics.h"
#include "modules/rtp_rtcp/source/rtp_rtcp_impl.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

class NetEq;
class RtpPacketReceived;

namespace voe {

// The receive half of one audio stream below the stream object: RTP in
// (worker thread) to the jitter buffer, decoded 10 ms blocks out to the
// mixer (playout thread), the receive statistics and the RTCP module that
// reports them and sends the NACKs the jitter buffer's tracker asks for.
// The decoded audio is scaled by the output volume. Thread-safe.
class ChannelReceive : public AudioMixer::Source {
 public:
  struct Config {
    uint32_t remote_ssrc = 0;
    uint32_t local_ssrc = 0;
    std::string cname;
    // Missing packets are asked for again while this much audio could
    // still wait for them; 0 is no NACK.
    int nack_history_ms = 0;
    size_t jitter_buffer_max_packets = 200;
    bool jitter_buffer_fast_accelerate = false;
    int jitter_buffer_min_delay_ms = 0;
    std::map<int, SdpAudioFormat> decoder_map;
    rtc::scoped_refptr<AudioDecoderFactory> decoder_factory;
    // Not owned; required.
    Transport* rtcp_send_transport = nullptr;
    // Not owned; may be null. When set, regular RTCP runs on this thread.
    rtc::Thread* process_thread = nullptr;
  };

  struct Stats {
    int64_t payload_bytes_rcvd = 0;
    int64_t header_and_padding_bytes_rcvd = 0;
    uint32_t packets_rcvd = 0;
    int32_t packets_lost = -1;
    int32_t jitter_ms = -1;
    uint32_t retransmitted_packets_rcvd = 0;
    // Rebuilt by the FEC receive stream.
    uint64_t recovered_packets_rcvd = 0;
    uint32_t nacks_sent = 0;
    uint32_t packets_refused = 0;  // unknown payload type, undecodable
    std::optional<int> payload_type;
    std::optional<SdpAudioFormat> format;
    NetEqNetworkStatistics network;
    NetEqLifetimeStatistics lifetime;
    AudioDecodingCallStats decoding;
    int target_delay_ms = 0;
    int current_delay_ms = 0;
    int16_t audio_level = 0;
    double total_output_energy = 0.0;
    double total_output_duration = 0.0;
  };

  explicit ChannelReceive(const Config& config);
  ~ChannelReceive() override;
  ChannelReceive(const ChannelReceive&) = delete;
  ChannelReceive& operator=(const ChannelReceive&) = delete;

  // Payload types and their formats; a packet of another type is dropped.
  void SetReceiveCodecs(const std::map<int, SdpAudioFormat>& codecs);
  void SetNackHistory(int history_ms);
  void SetMinimumPlayoutDelay(int delay_ms);

  // Worker thread.
  void OnRtpPacket(const RtpPacketReceived& packet);
  void ReceivedRTCPPacket(const uint8_t* data, size_t length);
  // Playout only runs between the two.
  void StartPlayout();
  void StopPlayout();

  // Linear gain on the decoded audio, 0 to 10 (values outside clamped).
  void SetChannelOutputVolumeScaling(float scaling);
  float output_volume_scaling() const;

  void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer);
  void SetStatisticsObserver(StreamStatisticsObserver* observer);

  Stats GetStats();
  ModuleRtpRtcpImpl* rtp_rtcp() { return rtp_rtcp_.get(); }

  // AudioMixer::Source (playout thread).
  AudioFrameInfo GetAudioFrameWithInfo(int sample_rate_hz, AudioFrame* audio_frame) override;
  int Ssrc() const override { return static_cast<int>(remote_ssrc_); }
  int PreferredSampleRate() const override;

 private:
  // Under lock_: the jitter buffer for `payload_type`, made (or remade for
  // a new codec) on demand; null when the type is unknown.
  NetEq* NetEqForLocked(int payload_type);

  const uint32_t remote_ssrc_;
  const Config config_;
  const std::unique_ptr<ReceiveStatistics> receive_statistics_;
  std::unique_ptr<ModuleRtpRtcpImpl> rtp_rtcp_;

  mutable Mutex lock_;
  std::map<int, SdpAudioFormat> codecs_;
  std::unique_ptr<NetEq> neteq_;
  std::optional<int> neteq_payload_type_;
  int nack_history_ms_;
  int min_delay_ms_;
  bool playing_ = false;
  float output_gain_ = 1.0f;
  uint32_t retransmitted_packets_ = 0;
  uint64_t recovered_packets_ = 0;
  uint32_t packets_refused_ = 0;
  int64_t payload_bytes_ = 0;
  int64_t header_bytes_ = 0;

  // Playout thread.
  AudioFrame decoded_;
  PushResampler<int16_t> resampler_;
  AudioLevel output_level_;

  Mutex observer_lock_;
  FirstMediaFrameObserver* first_frame_observer_ = nullptr;
  StreamStatisticsObserver* statistics_observer_ = nullptr;
  bool first_frame_reported_ = false;
};

}  // namespace voe
}  // namespace webrtc

#endif  // AUDIO_CHANNEL_RECEIVE_H_
