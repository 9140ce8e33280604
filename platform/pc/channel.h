#ifndef PC_CHANNEL_H_
#define PC_CHANNEL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/jsep.h"
#include "media/base/media_channel.h"
#include "pc/media_content_description.h"
#include "pc/srtp_transport.h"
#include "rtc_base/copy_on_write_buffer.h"
#include "rtc_base/thread.h"

namespace cricket {

// The FEC kind a section's codec list gives its remote streams.
constexpr int kFecKindFlexfec = 2;
constexpr int kFecKindCrsfec = 3;
int FecKindOfCodecs(const std::vector<Codec>& codecs);

// The owner of one media channel, for one m= section: applies the
// negotiated local and remote content to it (codecs, header extensions,
// send and receive streams, direction), and carries its RTP and RTCP
// between the SRTP transport on the network thread and the media channel
// on the worker thread. Made, configured and destroyed on the worker
// thread; packets come in on the network thread and go out from whatever
// thread the media channel sends on.
class BaseChannel : public MediaChannel::NetworkInterface {
 public:
  // Told on the worker thread when a packet with a transport-wide
  // sequence number left (id, send time in ms).
  using SentPacketCallback = std::function<void(int64_t packet_id, int64_t send_time_ms)>;

  BaseChannel(rtc::Thread* worker_thread, rtc::Thread* network_thread,
              std::unique_ptr<MediaChannel> media_channel, const std::string& mid,
              std::weak_ptr<webrtc::SrtpTransport> srtp);
  ~BaseChannel() override;
  BaseChannel(const BaseChannel&) = delete;
  BaseChannel& operator=(const BaseChannel&) = delete;

  const std::string& mid() const { return mid_; }
  MediaType media_type() const { return media_channel_->media_type(); }
  MediaChannel* media_channel() const { return media_channel_.get(); }
  void SetSentPacketCallback(SentPacketCallback callback) { sent_callback_ = std::move(callback); }

  // Worker thread. False, with `error` set and nothing changed, when the
  // media channel refuses the content.
  bool SetLocalContent(const MediaContentDescription& content, webrtc::SdpType type,
                       std::string* error);
  bool SetRemoteContent(const MediaContentDescription& content, webrtc::SdpType type,
                        std::string* error);
  // Stops sending and playing (the section was rejected or the connection
  // closes); content set later enables it again.
  void Disable();

  // What the bundle uses to find this channel's packets: the remote
  // content's SSRCs and payload types. Worker thread.
  std::vector<uint32_t> remote_ssrcs() const;
  std::vector<int> remote_payload_types() const;
  // The remote streams as the content gave them.
  const std::vector<StreamParams>& remote_streams() const { return remote_streams_; }
  const std::vector<StreamParams>& local_streams() const { return local_streams_; }
  bool sending() const { return sending_; }
  bool receiving() const { return receiving_; }

  // Network thread: an unprotected packet of this section. Handed on to
  // the media channel on the worker thread.
  void OnRtpPacket(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us);
  void OnRtcpPacket(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us);
  // Worker thread: the SRTP transport can (or no longer can) send.
  void OnReadyToSend(bool ready);

  // MediaChannel::NetworkInterface, any thread: protected and sent on the
  // network thread. False only when there is no transport left.
  bool SendPacket(rtc::CopyOnWriteBuffer* packet, const webrtc::PacketOptions& options) override;
  bool SendRtcp(rtc::CopyOnWriteBuffer* packet) override;

 protected:
  // The kind-specific half: hands codecs and extensions to the media
  // channel. Worker thread.
  virtual bool ApplySendParameters(const MediaContentDescription& remote, std::string* error) = 0;
  virtual bool ApplyRecvParameters(const MediaContentDescription& local, std::string* error) = 0;
  virtual void ApplySend(bool send) = 0;
  virtual void ApplyPlayout(bool playout) = 0;

 private:
  bool UpdateLocalStreams(const std::vector<StreamParams>& streams, std::string* error);
  bool UpdateRemoteStreams(const std::vector<StreamParams>& streams, std::string* error);
  void UpdateMediaState();

  rtc::Thread* const worker_thread_;
  rtc::Thread* const network_thread_;
  const std::unique_ptr<MediaChannel> media_channel_;
  const std::string mid_;
  const std::weak_ptr<webrtc::SrtpTransport> srtp_;
  SentPacketCallback sent_callback_;

  // Worker thread.
  bool has_local_ = false;
  bool has_remote_ = false;
  bool enabled_ = true;
  bool ready_to_send_ = false;
  webrtc::RtpTransceiverDirection local_direction_ = webrtc::RtpTransceiverDirection::kInactive;
  webrtc::RtpTransceiverDirection remote_direction_ = webrtc::RtpTransceiverDirection::kInactive;
  std::vector<StreamParams> local_streams_;
  std::vector<StreamParams> remote_streams_;
  std::vector<int> remote_payload_types_;
  bool sending_ = false;
  bool receiving_ = false;

  // Tasks posted to the worker thread hold this instead of the channel:
  // it is reset first by the destructor (worker thread).
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class VoiceChannel : public BaseChannel {
 public:
  VoiceChannel(rtc::Thread* worker_thread, rtc::Thread* network_thread,
               std::unique_ptr<VoiceMediaChannel> media_channel, const std::string& mid,
               std::weak_ptr<webrtc::SrtpTransport> srtp);
  VoiceMediaChannel* voice_media_channel() const {
    return static_cast<VoiceMediaChannel*>(media_channel());
  }

 private:
  bool ApplySendParameters(const MediaContentDescription& remote, std::string* error) override;
  bool ApplyRecvParameters(const MediaContentDescription& local, std::string* error) override;
  void ApplySend(bool send) override;
  void ApplyPlayout(bool playout) override;
};

class VideoChannel : public BaseChannel {
 public:
  VideoChannel(rtc::Thread* worker_thread, rtc::Thread* network_thread,
               std::unique_ptr<VideoMediaChannel> media_channel, const std::string& mid,
               std::weak_ptr<webrtc::SrtpTransport> srtp);
  VideoMediaChannel* video_media_channel() const {
    return static_cast<VideoMediaChannel*>(media_channel());
  }

 private:
  bool ApplySendParameters(const MediaContentDescription& remote, std::string* error) override;
  bool ApplyRecvParameters(const MediaContentDescription& local, std::string* error) override;
  void ApplySend(bool send) override;
  void ApplyPlayout(bool playout) override;
};

}  // namespace cricket

#endif  // PC_CHANNEL_H_
