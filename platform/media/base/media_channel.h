#ifndef MEDIA_BASE_MEDIA_CHANNEL_H_
#define MEDIA_BASE_MEDIA_CHANNEL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/call/transport.h"
#include "api/media_types.h"
#include "api/rtp_parameters.h"
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "api/video/video_source_interface.h"
#include "call/audio_receive_stream.h"
#include "call/audio_send_stream.h"
#include "call/video_receive_stream.h"
#include "call/video_send_stream.h"
#include "media/base/audio_options.h"
#include "api/rtp_extension.h"
#include "api/sdp_codec.h"
#include "api/stream_params.h"
#include "rtc_base/copy_on_write_buffer.h"

namespace cricket {

// Settings of the media side that come from the peer connection's
// configuration rather than from SDP.
struct MediaConfig {
  bool enable_dscp = false;
  struct Video {
    bool enable_cpu_adaptation = true;
    bool suspend_below_min_bitrate = false;
  } video;
};

struct VideoOptions {
  std::optional<bool> is_screencast;
  std::optional<bool> video_noise_reduction;
};

// What negotiation settled for one direction of one m= section.
struct MediaChannelParameters {
  std::vector<Codec> codecs;
  std::vector<webrtc::RtpExtension> extensions;
  std::string mid;
  bool is_stream_active = true;
  bool rtcp_reduced_size = false;
  int max_bandwidth_bps = -1;  // from b=AS/b=TIAS, -1 when none
};
struct AudioSendParameters : MediaChannelParameters {
  AudioOptions options;
};
struct AudioRecvParameters : MediaChannelParameters {};
struct VideoSendParameters : MediaChannelParameters {
  bool conference_mode = false;
};
struct VideoRecvParameters : MediaChannelParameters {};

// Statistics of a media channel, one entry per send or receive stream.
struct VoiceSenderInfo {
  uint32_t ssrc = 0;
  webrtc::AudioSendStream::Stats stats;
};
struct VoiceReceiverInfo {
  uint32_t ssrc = 0;
  webrtc::AudioReceiveStream::Stats stats;
};
struct VoiceMediaInfo {
  std::vector<VoiceSenderInfo> senders;
  std::vector<VoiceReceiverInfo> receivers;
};
struct VideoSenderInfo {
  std::vector<uint32_t> ssrcs;  // the stream's media SSRCs, first is its id
  webrtc::VideoSendStream::Stats stats;
};
struct VideoReceiverInfo {
  uint32_t ssrc = 0;
  webrtc::VideoReceiveStream::Stats stats;
};
struct VideoMediaInfo {
  std::vector<VideoSenderInfo> senders;
  std::vector<VideoReceiverInfo> receivers;
};

// The media half of one m= section: made by the voice or video engine on
// the worker thread over the peer connection's Call, fed the negotiated
// parameters and streams by the channel in pc/, and given decrypted RTP and
// RTCP. Sends through its network interface (the SRTP transport).
class MediaChannel {
 public:
  class NetworkInterface {
   public:
    virtual bool SendPacket(rtc::CopyOnWriteBuffer* packet, const webrtc::PacketOptions& options) = 0;
    virtual bool SendRtcp(rtc::CopyOnWriteBuffer* packet) = 0;

   protected:
    virtual ~NetworkInterface() = default;
  };

  virtual ~MediaChannel() = default;

  virtual MediaType media_type() const = 0;
  // Not owned; null detaches. On the worker thread.
  virtual void SetInterface(NetworkInterface* iface) = 0;
  // Decrypted RTP and RTCP of this m= section, on the worker thread.
  virtual void OnPacketReceived(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) = 0;
  virtual void OnRtcpReceived(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us) = 0;
  virtual void OnReadyToSend(bool ready) = 0;

  virtual bool AddSendStream(const StreamParams& sp) = 0;
  virtual bool RemoveSendStream(uint32_t ssrc) = 0;
  virtual bool AddRecvStream(const StreamParams& sp) = 0;
  virtual bool RemoveRecvStream(uint32_t ssrc) = 0;

  virtual webrtc::RtpParameters GetRtpSendParameters(uint32_t ssrc) const = 0;
  virtual bool SetRtpSendParameters(uint32_t ssrc, const webrtc::RtpParameters& parameters) = 0;
};

class VoiceMediaChannel : public MediaChannel {
 public:
  MediaType media_type() const override { return MEDIA_TYPE_AUDIO; }

  virtual bool SetSendParameters(const AudioSendParameters& params) = 0;
  virtual bool SetRecvParameters(const AudioRecvParameters& params) = 0;
  virtual void SetPlayout(bool playout) = 0;
  virtual void SetSend(bool send) = 0;
  // Enables or mutes the local stream of `ssrc`; options may be null.
  virtual bool SetAudioSend(uint32_t ssrc, bool enable, const AudioOptions* options) = 0;
  // Linear gain 0 to 10 on the remote stream of `ssrc`.
  virtual bool SetOutputVolume(uint32_t ssrc, double volume) = 0;
  virtual bool GetStats(VoiceMediaInfo* info) = 0;
};

class VideoMediaChannel : public MediaChannel {
 public:
  MediaType media_type() const override { return MEDIA_TYPE_VIDEO; }

  virtual bool SetSendParameters(const VideoSendParameters& params) = 0;
  virtual bool SetRecvParameters(const VideoRecvParameters& params) = 0;
  virtual bool SetSend(bool send) = 0;
  // The source of the local stream of `ssrc`; null stops it.
  virtual bool SetVideoSend(uint32_t ssrc, const VideoOptions* options,
                            rtc::VideoSourceInterface<webrtc::VideoFrame>* source) = 0;
  // Where the decoded frames of the remote stream of `ssrc` go; null detaches.
  virtual bool SetSink(uint32_t ssrc, rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) = 0;
  // For a remote stream whose SSRC was not signalled.
  virtual void SetDefaultSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) = 0;
  virtual void RequestRecvKeyFrame(uint32_t ssrc) = 0;
  virtual bool GetStats(VideoMediaInfo* info) = 0;
};

}  // namespace cricket

#endif  // MEDIA_BASE_MEDIA_CHANNEL_H_
