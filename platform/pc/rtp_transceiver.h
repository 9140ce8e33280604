#ifndef PC_RTP_TRANSCEIVER_H_
#define PC_RTP_TRANSCEIVER_H_

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/rtp_sender_interface.h"

namespace cricket {
class MediaChannel;
}  // namespace cricket
namespace rtc {
class Thread;
}  // namespace rtc

namespace webrtc {

// A sender: its track, stream ids and encodings with their SSRCs (and the
// RTX SSRCs of video). The media engine reads them to send.
class RtpSender : public RtpSenderInterface, public TrackEnableObserver {
 public:
  RtpSender(cricket::MediaType type, rtc::scoped_refptr<MediaStreamTrackInterface> track,
            const std::vector<std::string>& stream_ids,
            const std::vector<RtpEncodingParameters>& encodings);
  ~RtpSender() override;

  bool SetTrack(MediaStreamTrackInterface* track) override;
  rtc::scoped_refptr<MediaStreamTrackInterface> track() const override;
  uint32_t ssrc() const override;
  cricket::MediaType media_type() const override { return type_; }
  std::string id() const override { return id_; }
  std::vector<std::string> stream_ids() const override;
  RtpParameters GetParameters() const override;
  RTCError SetParameters(const RtpParameters& parameters) override;

  void set_mid(const std::string& mid);
  void set_stream_ids(const std::vector<std::string>& ids);
  std::vector<uint32_t> rtx_ssrcs() const;
  // One per encoding, for FEC on its own SSRC when it is negotiated.
  std::vector<uint32_t> fec_ssrcs() const;
  std::vector<RtpEncodingParameters> encodings() const;

  // The media channel this sender feeds, living on `worker`; null detaches.
  // The track goes to it at once and on every SetTrack: a video track's
  // source to SetVideoSend, an audio track's enable to SetAudioSend. The
  // channel must have the sender's SSRC as a send stream.
  void SetMediaChannel(rtc::Thread* worker, cricket::MediaChannel* channel);

 private:
  // An audio track switched on or off after it came: the channel sends it
  // or silence from now on.
  void OnTrackEnableChanged(MediaStreamTrackInterface* track) override;
  // On the worker thread.
  void ApplyTrack(cricket::MediaChannel* channel,
                  rtc::scoped_refptr<MediaStreamTrackInterface> track, uint32_t ssrc);

  const cricket::MediaType type_;
  const std::string id_;
  mutable std::mutex mu_;
  rtc::scoped_refptr<MediaStreamTrackInterface> track_;
  std::vector<std::string> stream_ids_;
  std::vector<RtpEncodingParameters> encodings_;
  std::vector<uint32_t> rtx_ssrcs_;
  std::vector<uint32_t> fec_ssrcs_;
  std::string mid_;
  rtc::Thread* worker_ = nullptr;
  cricket::MediaChannel* channel_ = nullptr;
  std::optional<DegradationPreference> degradation_;
};

class RtpReceiver : public RtpReceiverInterface {
 public:
  RtpReceiver(cricket::MediaType type, const std::string& id) : type_(type), id_(id) {}
  rtc::scoped_refptr<MediaStreamTrackInterface> track() const override;
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams() const override;
  cricket::MediaType media_type() const override { return type_; }
  std::string id() const override { return id_; }

  void SetTrack(rtc::scoped_refptr<MediaStreamTrackInterface> track,
                const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams);

 private:
  const cricket::MediaType type_;
  const std::string id_;
  mutable std::mutex mu_;
  rtc::scoped_refptr<MediaStreamTrackInterface> track_;
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams_;
};

class RtpTransceiver : public RtpTransceiverInterface {
 public:
  RtpTransceiver(rtc::scoped_refptr<RtpSender> sender, rtc::scoped_refptr<RtpReceiver> receiver,
                 RtpTransceiverDirection direction);

  cricket::MediaType media_type() const override { return sender_->media_type(); }
  std::optional<std::string> mid() const override;
  rtc::scoped_refptr<RtpSenderInterface> sender() const override { return sender_; }
  rtc::scoped_refptr<RtpReceiverInterface> receiver() const override { return receiver_; }
  RtpTransceiverDirection direction() const override;
  void SetDirection(RtpTransceiverDirection direction) override;
  std::optional<RtpTransceiverDirection> current_direction() const override;

  void set_mid(const std::string& mid);
  void set_current_direction(RtpTransceiverDirection d);
  RtpSender* internal_sender() const { return sender_.get(); }
  RtpReceiver* internal_receiver() const { return receiver_.get(); }

 private:
  const rtc::scoped_refptr<RtpSender> sender_;
  const rtc::scoped_refptr<RtpReceiver> receiver_;
  mutable std::mutex mu_;
  std::optional<std::string> mid_;
  RtpTransceiverDirection direction_;
  std::optional<RtpTransceiverDirection> current_direction_;
};

}  // namespace webrtc

#endif  // PC_RTP_TRANSCEIVER_H_
