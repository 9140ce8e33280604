#ifndef CALL_CALL_IMPL_H_
#define CALL_CALL_IMPL_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "call/call.h"
#include "call/call_stream_dependencies.h"
#include "call/flexfec_receive_stream_impl.h"
#include "call/receive_side_congestion_controller.h"
#include "call/rtp_packet_sink_interface.h"
#include "call/rtp_stream_receiver_controller.h"
#include "call/rtp_transport_controller_send.h"
#include "rtc_base/message_handler.h"

namespace webrtc {
namespace internal {

// The Call: its four stream sets over one transport controller, one RTP
// demultiplexer and one receive-side estimator. Worker thread only (the
// thread it was made on), like every stream it makes.
class CallImpl : public Call, public PacketReceiver, public rtc::MessageHandler {
 public:
  explicit CallImpl(const Call::Config& config);
  ~CallImpl() override;

  // Call.
  webrtc::AudioSendStream* CreateAudioSendStream(const webrtc::AudioSendStream::Config& config) override;
  void DestroyAudioSendStream(webrtc::AudioSendStream* stream) override;
  webrtc::AudioReceiveStream* CreateAudioReceiveStream(const webrtc::AudioReceiveStream::Config& config) override;
  void DestroyAudioReceiveStream(webrtc::AudioReceiveStream* stream) override;
  webrtc::VideoSendStream* CreateVideoSendStream(webrtc::VideoSendStream::Config config,
                                         const VideoEncoderConfig& encoder_config) override;
  void DestroyVideoSendStream(webrtc::VideoSendStream* stream) override;
  webrtc::VideoReceiveStream* CreateVideoReceiveStream(webrtc::VideoReceiveStream::Config config) override;
  void DestroyVideoReceiveStream(webrtc::VideoReceiveStream* stream) override;
  FlexfecReceiveStream* CreateFlexfecReceiveStream(const FlexfecReceiveStream::Config& config) override;
  void DestroyFlexfecReceiveStream(FlexfecReceiveStream* stream) override;
  PacketReceiver* Receiver() override { return this; }
  Stats GetStats() const override;
  void SignalChannelNetworkState(cricket::MediaType media, NetworkState state) override;
  void OnTransportOverheadChanged(cricket::MediaType media, int transport_overhead_per_packet) override;
  void OnSentPacket(int64_t packet_id, int64_t send_time_ms) override;
  void SetBitrateConstraints(const BitrateConstraints& constraints) override;

  // PacketReceiver.
  DeliveryStatus DeliverPacket(cricket::MediaType media_type, rtc::CopyOnWriteBuffer packet,
                               int64_t packet_time_us) override;

  // PeerConnectionAddedTarget.
  bool SendSEIMsg(const char* msg, int repeat_count) override;
  void SetVideoEncoderMirror(int mirror) override;
  void SetVideoEncoderRotation(int rotation) override;
  void SetSeiObserver(SeiObserver* observer) override;
  void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) override;
  void RequestKeyframe() override;
  void SetStatisticsObserver(StreamStatisticsObserver* observer) override;
  void UpdateRemoteExpectBitrate(int bitrate) override;
  void UpdatePublisherQos(int rtt, int loss) override;
  void EnableVideoEncoder(bool enable, int value) override;
  void SetStreamRole(bool role) override;
  void SetUserEnableSvc(bool enable) override;
  void SetUserControlAdaption(bool user_control) override;
  void SetCustomEncodedDataDependencies(const CustomEncodedDataDependencies& deps) override;
  void AddAudioPlayerSource(AudioMixer::Source* source) override;
  void RemoveAudioPlayerSource(AudioMixer::Source* source) override;

  // For streams made outside Create*Stream (tools, tests): what a stream
  // is given, and the hooks the Call's own streams are put on.
  CallStreamDependencies StreamDependencies();
  void AddRtcpSink(RtcpPacketSinkInterface* sink);
  void RemoveRtcpSink(RtcpPacketSinkInterface* sink);
  // Where transport feedback and REMB made by the Call go, with the SSRC
  // they are sent from; the first route added is used. Receive streams
  // add theirs, then send streams.
  void AddFeedbackRoute(Transport* transport, uint32_t ssrc);
  void RemoveFeedbackRoute(Transport* transport, uint32_t ssrc);

  RtpTransportControllerSend* transport_controller() { return &transport_send_; }
  ReceiveSideCongestionController* receive_side_controller() { return &receive_side_cc_; }
  const RtpStreamReceiverController& receive_controller() const { return receive_controller_; }

  // What the Call keeps for streams made later.
  int video_encoder_rotation() const { return video_encoder_rotation_; }
  int video_encoder_mirror() const { return video_encoder_mirror_; }
  bool user_enable_svc() const { return user_enable_svc_; }
  FirstMediaFrameObserver* first_media_frame_observer() const { return first_frame_observer_; }
  StreamStatisticsObserver* statistics_observer() const { return statistics_observer_; }
  const CustomEncodedDataDependencies& custom_encoded_data() const { return custom_encoded_data_; }

 private:
  struct FeedbackRoute {
    Transport* transport;
    uint32_t ssrc;
  };
  struct VideoSendEntry;
  struct VideoReceiveEntry;
  struct AudioSendEntry;
  struct AudioReceiveEntry;

  void OnMessage(rtc::Message* msg) override;
  void ScheduleProcess();
  DeliveryStatus DeliverRtcp(const rtc::CopyOnWriteBuffer& packet);
  void DeliverToFlexfecStreams(const rtc::CopyOnWriteBuffer& packet, int64_t arrival_ms);
  // RTCP the Call makes itself, after an empty RR, on the first route.
  void SendTransportFeedback(rtcp::TransportFeedback feedback);
  void SendRemb(rtcp::Remb remb);
  void SendAfterReport(uint32_t ssrc, const rtcp::RtcpPacket& packet);
  const FeedbackRoute* CurrentFeedbackRoute() const;
  void UpdateNetworkAvailability();
  // Streams whose content is camera video rather than a screen.
  bool HasCameraSendStream() const;

  const Call::Config config_;
  rtc::Thread* const worker_thread_;
  RtpTransportControllerSend transport_send_;
  RtpStreamReceiverController receive_controller_;
  ReceiveSideCongestionController receive_side_cc_;

  std::map<webrtc::AudioSendStream*, std::unique_ptr<AudioSendEntry>> audio_send_streams_;
  std::map<webrtc::AudioReceiveStream*, std::unique_ptr<AudioReceiveEntry>> audio_receive_streams_;
  std::map<webrtc::VideoSendStream*, std::unique_ptr<VideoSendEntry>> video_send_streams_;
  std::map<webrtc::VideoReceiveStream*, std::unique_ptr<VideoReceiveEntry>> video_receive_streams_;
  // FEC receive streams; each is also shown the packets it protects.
  std::map<FlexfecReceiveStream*, std::unique_ptr<FlexfecReceiveStreamImpl>> flexfec_receive_streams_;
  std::vector<RtcpPacketSinkInterface*> rtcp_sinks_;
  std::vector<FeedbackRoute> feedback_routes_;

  NetworkState audio_network_state_ = NetworkState::kNetworkUp;
  NetworkState video_network_state_ = NetworkState::kNetworkUp;
  uint64_t rtcp_packets_malformed_ = 0;

  // Kept for streams made later (all 0 or null until set).
  int video_encoder_rotation_ = 0;
  int video_encoder_mirror_ = 0;
  bool user_enable_svc_ = false;
  FirstMediaFrameObserver* first_frame_observer_ = nullptr;
  StreamStatisticsObserver* statistics_observer_ = nullptr;
  SeiObserver* sei_observer_ = nullptr;
  CustomEncodedDataDependencies custom_encoded_data_;
};

}  // namespace internal
}  // namespace webrtc

#endif  // CALL_CALL_IMPL_H_
