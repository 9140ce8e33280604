#ifndef AUDIO_AUDIO_SEND_STREAM_H_
#define AUDIO_AUDIO_SEND_STREAM_H_

#include <cstdint>
#include <memory>

#include "api/scoped_refptr.h"
#include "audio/audio_level.h"
#include "audio/channel_send.h"
#include "call/audio_send_stream.h"
#include "call/audio_state.h"
#include "call/bitrate_allocator.h"
#include "call/call_stream_dependencies.h"
#include "call/rtp_packet_sink_interface.h"
#include "modules/rtp_rtcp/source/video_fec_generator.h"
#include "modules/video_coding/fec_controller.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {
namespace internal {

// One outgoing audio stream: the encoder made from the negotiated codec,
// the ChannelSend below it, a share of the Call's bitrate and a place in
// the audio state's list of senders while started. Made, driven and
// destroyed on the worker thread; SendAudioData comes from the capture
// thread.
class AudioSendStream final : public webrtc::AudioSendStream,
                              public BitrateAllocatorObserver,
                              public RtcpPacketSinkInterface,
                              public VCMProtectionCallback {
 public:
  // Bounds of the share asked for when the configuration gives none.
  static constexpr int kDefaultMinBitrateBps = 6000;
  static constexpr int kDefaultMaxBitrateBps = 64000;

  AudioSendStream(const webrtc::AudioSendStream::Config& config,
                  const rtc::scoped_refptr<webrtc::AudioState>& audio_state,
                  const CallStreamDependencies& deps);
  ~AudioSendStream() override;
  AudioSendStream(const AudioSendStream&) = delete;
  AudioSendStream& operator=(const AudioSendStream&) = delete;

  // webrtc::AudioSendStream
  const webrtc::AudioSendStream::Config& GetConfig() const override { return config_; }
  void Reconfigure(const webrtc::AudioSendStream::Config& config) override;
  void Start() override;
  void Stop() override;
  void SendAudioData(std::unique_ptr<AudioFrame> audio_frame) override;
  void SetMuted(bool muted) override;
  Stats GetStats() const override;
  void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) override;
  void SetStatisticsObserver(StreamStatisticsObserver* observer) override;

  // BitrateAllocatorObserver
  uint32_t OnBitrateUpdated(const BitrateAllocationUpdate& update) override;
  uint32_t GetRetransmissionBitrateBps() const override;

  // RtcpPacketSinkInterface
  void DeliverRtcp(const uint8_t* packet, size_t length) override;

  // VCMProtectionCallback: the FEC controller's parameters for the FEC
  // generator.
  int ProtectionRequest(const FecProtectionParams* delta_params,
                        const FecProtectionParams* key_params, uint32_t* sent_video_rate_bps,
                        uint32_t* sent_nack_rate_bps, uint32_t* sent_fec_rate_bps) override;

  // The FEC sender made for a FEC SSRC of kind 2 (FlexFEC) or 3 (CRs FEC);
  // null for other kinds, no FEC SSRC or no FEC payload type.
  static std::unique_ptr<VideoFecGenerator> MaybeCreateFecGenerator(
      const webrtc::AudioSendStream::Config& config);
  VideoFecGenerator* fec_generator() { return fec_generator_.get(); }

  voe::ChannelSend* channel() { return channel_.get(); }
  bool sending() const { return sending_; }

 private:
  // Makes the encoder of the send codec; false when there is none.
  bool ConfigureEncoder(const webrtc::AudioSendStream::Config& config);
  MediaStreamAllocationConfig AllocationConfig() const;
  std::string HistogramText() const;

  webrtc::AudioSendStream::Config config_;
  // Before the channel: its RTP module holds the generator.
  std::unique_ptr<VideoFecGenerator> fec_generator_;
  std::unique_ptr<FecController> fec_controller_;
  const rtc::scoped_refptr<webrtc::AudioState> audio_state_;
  const CallStreamDependencies deps_;
  std::unique_ptr<voe::ChannelSend> channel_;
  bool sending_ = false;
  bool registered_with_allocator_ = false;
  int64_t start_time_ms_ = 0;

  voe::AudioLevel input_level_;
  mutable Mutex observer_lock_;
  StreamStatisticsObserver* statistics_observer_ = nullptr;
};

}  // namespace internal
}  // namespace webrtc

#endif  // AUDIO_AUDIO_SEND_STREAM_H_
