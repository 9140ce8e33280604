#ifndef MEDIA_ENGINE_WEBRTC_VIDEO_CHANNEL_H_
#define MEDIA_ENGINE_WEBRTC_VIDEO_CHANNEL_H_

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "api/call/transport.h"
#include "api/transport/webrtc_key_value_config.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder_config.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "call/call.h"
#include "media/base/media_channel.h"
#include "media/engine/video_codec_list.h"
#include "rtc_base/synchronization/mutex.h"

namespace cricket {

// The video media channel of one m= section over the peer connection's
// Call: its send streams (one per local track, simulcast layers from the
// SIM group or the encodings, RTX from FID groups, FlexFEC or CRs FEC from
// FEC-FR groups) and receive streams (signalled ones, and one default
// stream for the first unsignalled SSRC). It is the streams' transport:
// their RTP and RTCP leave through the network interface. Worker thread.
class WebRtcVideoChannel : public VideoMediaChannel, public webrtc::Transport {
 public:
  WebRtcVideoChannel(webrtc::Call* call, const MediaConfig& config, const VideoOptions& options,
                     webrtc::VideoEncoderFactory* encoder_factory,
                     webrtc::VideoDecoderFactory* decoder_factory,
                     const webrtc::WebRtcKeyValueConfig* trials);
  ~WebRtcVideoChannel() override;

  // MediaChannel.
  void SetInterface(NetworkInterface* iface) override;
  void OnPacketReceived(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) override;
  void OnRtcpReceived(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) override;
  void OnReadyToSend(bool ready) override;
  bool AddSendStream(const StreamParams& sp) override;
  bool RemoveSendStream(uint32_t ssrc) override;
  bool AddRecvStream(const StreamParams& sp) override;
  bool RemoveRecvStream(uint32_t ssrc) override;
  webrtc::RtpParameters GetRtpSendParameters(uint32_t ssrc) const override;
  bool SetRtpSendParameters(uint32_t ssrc, const webrtc::RtpParameters& parameters) override;

  // VideoMediaChannel.
  bool SetSendParameters(const VideoSendParameters& params) override;
  bool SetRecvParameters(const VideoRecvParameters& params) override;
  bool SetSend(bool send) override;
  bool SetVideoSend(uint32_t ssrc, const VideoOptions* options,
                    rtc::VideoSourceInterface<webrtc::VideoFrame>* source) override;
  bool SetSink(uint32_t ssrc, rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) override;
  void SetDefaultSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) override;
  void RequestRecvKeyFrame(uint32_t ssrc) override;
  bool GetStats(VideoMediaInfo* info) override;

  // The system's send-stream operations, by the stream's first SSRC.
  webrtc::VideoSendStream* GetSendStream(uint32_t ssrc);
  webrtc::VideoReceiveStream* GetRecvStream(uint32_t ssrc);

  // webrtc::Transport (the streams' packets).
  bool SendRtp(const uint8_t* packet, size_t length, const webrtc::PacketOptions& options) override;
  bool SendRtcp(const uint8_t* packet, size_t length) override;

  const std::optional<VideoCodecSettings>& send_codec() const { return send_codec_; }
  const std::vector<VideoCodecSettings>& recv_codecs() const { return recv_codecs_; }

 private:
  class SinkForwarder;
  struct SendStream;
  struct RecvStream;

  void RecreateSendStream(SendStream* stream);
  webrtc::VideoEncoderConfig BuildEncoderConfig(const SendStream& stream) const;
  void RecreateRecvStream(RecvStream* stream);
  bool MaybeCreateDefaultRecvStream(uint32_t ssrc);
  // Which SSRC owns `ssrc` as a send (media or RTX) stream.
  SendStream* FindSendStream(uint32_t ssrc) const;

  webrtc::Call* const call_;
  const MediaConfig config_;
  VideoOptions options_;
  webrtc::VideoEncoderFactory* const encoder_factory_;
  webrtc::VideoDecoderFactory* const decoder_factory_;
  // Send codecs matched by name alone ("ZELK-Video-DiscardVideoFormatParams").
  const bool name_only_codec_match_;
  const bool flexfec_advertised_;
  const bool fec_version_2_;

  mutable webrtc::Mutex network_lock_;
  NetworkInterface* network_ = nullptr;

  bool sending_ = false;
  std::optional<VideoCodecSettings> send_codec_;
  std::vector<webrtc::RtpExtension> send_extensions_;
  int send_max_bandwidth_bps_ = -1;
  std::string mid_;
  std::vector<VideoCodecSettings> recv_codecs_;
  std::vector<webrtc::RtpExtension> recv_extensions_;
  std::map<uint32_t, std::unique_ptr<SendStream>> send_streams_;
  std::map<uint32_t, std::unique_ptr<RecvStream>> recv_streams_;
  std::optional<uint32_t> default_recv_ssrc_;
  rtc::VideoSinkInterface<webrtc::VideoFrame>* default_sink_ = nullptr;
};

}  // namespace cricket

#endif  // MEDIA_ENGINE_WEBRTC_VIDEO_CHANNEL_H_
