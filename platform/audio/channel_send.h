#ifndef AUDIO_CHANNEL_SEND_H_
#define AUDIO_CHANNEL_SEND_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/audio/audio_frame.h"
#include "api/audio_codecs/audio_encoder.h"
#include "api/call/transport.h"
#include "api/media_frame_observers.h"
#include "common_audio/resampler/include/push_resampler.h"
#include "modules/rtp_rtcp/source/rtp_rtcp_impl.h"
#include "modules/rtp_rtcp/source/rtp_sender_audio.h"
#include "api/rtp_extension.h"
#include "audio/external_audio_encoded_data.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

class PacketRouter;

namespace voe {

// The send half of one audio stream below the stream object: the encoder,
// the RTP/RTCP module and the audio packetiser over it. Capture blocks come
// in on the capture thread and are encoded there, at the encoder's format;
// each finished packet goes to the pacer. NACKs are answered by the module
// from its history under RTPSenderAudio's rule. Thread-safe.
class ChannelSend : public RtcpReceiverObserver, public ExternalAudioEncodedDataSink {
 public:
  struct Config {
    uint32_t ssrc = 0;
    std::string cname;
    std::string mid;
    std::vector<RtpExtension> extensions;
    // Sent packets kept for NACK, in ms of audio; 0 keeps none.
    int nack_history_ms = 0;
    // Not owned; transport is required, the rest may be null.
    Transport* transport = nullptr;
    RtpPacketSender* paced_sender = nullptr;
    PacketRouter* packet_router = nullptr;
    RtcpReceiverObserver* transport_feedback_observer = nullptr;
    rtc::Thread* process_thread = nullptr;
    RateLimiter* retransmission_rate_limiter = nullptr;
    // FEC on its own SSRC; the generator is not owned and outlives the
    // channel. Both or neither.
    std::optional<uint32_t> fec_ssrc;
    VideoFecGenerator* fec_generator = nullptr;
  };

  struct Stats {
    int64_t payload_bytes_sent = 0;
    int64_t header_and_padding_bytes_sent = 0;
    int64_t retransmitted_bytes_sent = 0;
    uint32_t packets_sent = 0;
    uint32_t retransmitted_packets_sent = 0;
    // On the FEC SSRC, apart from the packets above.
    uint32_t fec_packets_sent = 0;
    uint32_t nacks_received = 0;
    int64_t rtt_ms = -1;
    int32_t packets_lost = -1;
    float fraction_lost = -1.0f;
    int32_t jitter_ms = -1;
    int64_t target_bitrate_bps = 0;
  };

  explicit ChannelSend(const Config& config);
  ~ChannelSend() override;
  ChannelSend(const ChannelSend&) = delete;
  ChannelSend& operator=(const ChannelSend&) = delete;

  // Replaces the encoder; null stops encoding.
  void SetEncoder(int payload_type, std::unique_ptr<AudioEncoder> encoder);
  // Runs `modifier` on the encoder under the encoder lock.
  void ModifyEncoder(const std::function<void(AudioEncoder*)>& modifier);
  std::optional<int> payload_type() const;
  int encoder_sample_rate_hz() const;
  size_t encoder_num_channels() const;

  void StartSend();
  void StopSend();
  bool Sending() const;
  // Muted audio is encoded as silence, so the stream keeps its timing.
  void SetInputMute(bool muted);

  // One capture block (capture thread).
  void ProcessAndEncodeAudio(std::unique_ptr<AudioFrame> frame);

  // Incoming RTCP (worker thread).
  void ReceivedRTCPPacket(const uint8_t* data, size_t length);
  // The allocator's share for this stream.
  void OnBitrateAllocation(int64_t target_bitrate_bps, double packet_loss_ratio,
                           int64_t rtt_ms);

  void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer);

  Stats GetStats() const;
  // Pre-encoded audio instead of the capture (which is dropped while a
  // source is attached): each frame goes out as one packet with the current
  // encoder's payload type. Null detaches the source.
  void SetExternalAudioEncodedDataSource(ExternalAudioEncodedDataSource* source);
  void OnExternalAudioEncodedData(const ExternalEncodedAudioFrame& frame) override;
  ModuleRtpRtcpImpl* rtp_rtcp() { return rtp_rtcp_.get(); }
  RTPSenderAudio* rtp_sender_audio() { return rtp_sender_audio_.get(); }

  // RtcpReceiverObserver: loss and RTT from the peer's reports.
  void OnReportBlocks(const std::vector<rtcp::ReportBlock>& blocks, int64_t rtt_ms) override;

 private:
  // Under encoder_lock_.
  void EncodeLocked(const AudioFrame& frame);

  std::unique_ptr<ModuleRtpRtcpImpl> rtp_rtcp_;
  std::unique_ptr<RTPSenderAudio> rtp_sender_audio_;

  mutable Mutex encoder_lock_;
  std::unique_ptr<AudioEncoder> encoder_;
  int payload_type_ = -1;
  bool sending_ = false;
  bool muted_ = false;
  uint32_t rtp_timestamp_ = 0;
  PushResampler<int16_t> resampler_;
  AudioFrame encoder_input_;
  std::vector<uint8_t> encoded_;
  double sum_of_squares_ = 0.0;
  size_t level_samples_ = 0;
  int64_t target_bitrate_bps_ = 0;
  // Pre-encoded audio: the source, and the timestamps of the last frame.
  ExternalAudioEncodedDataSource* external_source_ = nullptr;
  bool external_first_frame_ = true;
  uint32_t external_last_timestamp_ = 0;
  uint32_t external_last_rtp_timestamp_ = 0;
  int external_last_payload_type_ = -1;

  mutable Mutex observer_lock_;
  FirstMediaFrameObserver* first_frame_observer_ = nullptr;
};

}  // namespace voe
}  // namespace webrtc

#endif  // AUDIO_CHANNEL_SEND_H_
