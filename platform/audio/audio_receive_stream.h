#ifndef AUDIO_AUDIO_RECEIVE_STREAM_H_
#define AUDIO_AUDIO_RECEIVE_STREAM_H_

#include <cstdint>
#include <memory>
#include <string>

#include "api/scoped_refptr.h"
#include "audio/channel_receive.h"
#include "call/audio_receive_stream.h"
#include "call/audio_state.h"
#include "call/call_stream_dependencies.h"
#include "call/rtp_packet_sink_interface.h"
#include "call/rtp_stream_receiver_controller.h"

namespace webrtc {
namespace internal {

// One incoming audio stream: takes the RTP of its SSRC from the Call's
// demultiplexer, plays through the audio state's mixer while started, and
// reports through RTCP. Made, driven and destroyed on the worker thread.
class AudioReceiveStream final : public webrtc::AudioReceiveStream,
                                 public RtpPacketSinkInterface,
                                 public RtcpPacketSinkInterface {
 public:
  AudioReceiveStream(const webrtc::AudioReceiveStream::Config& config,
                     const rtc::scoped_refptr<webrtc::AudioState>& audio_state,
                     const CallStreamDependencies& deps);
  ~AudioReceiveStream() override;
  AudioReceiveStream(const AudioReceiveStream&) = delete;
  AudioReceiveStream& operator=(const AudioReceiveStream&) = delete;

  // webrtc::AudioReceiveStream
  const webrtc::AudioReceiveStream::Config& GetConfig() const override { return config_; }
  void Reconfigure(const webrtc::AudioReceiveStream::Config& config) override;
  void Start() override;
  void Stop() override;
  Stats GetStats() const override;
  void SetGain(float gain) override;
  void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) override;
  void SetStatisticsObserver(StreamStatisticsObserver* observer) override;

  // RtpPacketSinkInterface; also the entry for tests without a Call.
  void OnRtpPacket(const RtpPacketReceived& packet) override;
  // RtcpPacketSinkInterface
  void DeliverRtcp(const uint8_t* packet, size_t length) override;

  voe::ChannelReceive* channel() { return channel_.get(); }
  bool playing() const { return playing_; }
  // False when the Call's demultiplexer already had a sink for the SSRC.
  bool registered() const { return rtp_registration_ != nullptr; }

 private:
  void RegisterWithDemuxer();
  std::string HistogramText() const;

  webrtc::AudioReceiveStream::Config config_;
  const rtc::scoped_refptr<webrtc::AudioState> audio_state_;
  const CallStreamDependencies deps_;
  std::unique_ptr<voe::ChannelReceive> channel_;
  std::unique_ptr<RtpStreamReceiverInterface> rtp_registration_;
  bool playing_ = false;
  StreamStatisticsObserver* statistics_observer_ = nullptr;
};

}  // namespace internal
}  // namespace webrtc

#endif  // AUDIO_AUDIO_RECEIVE_STREAM_H_
