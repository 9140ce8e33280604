#ifndef API_RTP_SENDER_INTERFACE_H_
#define API_RTP_SENDER_INTERFACE_H_

#include <string>
#include <vector>

#include <optional>

#include "api/media_stream_interface.h"
#include "api/rtc_error.h"
#include "api/rtp_parameters.h"
#include "api/media_types.h"

namespace webrtc {

class RtpSenderInterface : public rtc::RefCountInterface {
 public:
  // False when the track's kind does not match the sender's.
  virtual bool SetTrack(MediaStreamTrackInterface* track) = 0;
  virtual rtc::scoped_refptr<MediaStreamTrackInterface> track() const = 0;
  // The first encoding's SSRC.
  virtual uint32_t ssrc() const = 0;
  virtual cricket::MediaType media_type() const = 0;
  // The id of the track it was made for.
  virtual std::string id() const = 0;
  virtual std::vector<std::string> stream_ids() const = 0;
  virtual RtpParameters GetParameters() const = 0;
  // Refuses a different number of encodings or changed SSRCs or rids.
  virtual RTCError SetParameters(const RtpParameters& parameters) = 0;

 protected:
  ~RtpSenderInterface() override = default;
};

class RtpReceiverInterface : public rtc::RefCountInterface {
 public:
  virtual rtc::scoped_refptr<MediaStreamTrackInterface> track() const = 0;
  virtual std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams() const = 0;
  virtual cricket::MediaType media_type() const = 0;
  virtual std::string id() const = 0;

 protected:
  ~RtpReceiverInterface() override = default;
};

class RtpTransceiverInterface : public rtc::RefCountInterface {
 public:
  virtual cricket::MediaType media_type() const = 0;
  // Set once the transceiver is in a description.
  virtual std::optional<std::string> mid() const = 0;
  virtual rtc::scoped_refptr<RtpSenderInterface> sender() const = 0;
  virtual rtc::scoped_refptr<RtpReceiverInterface> receiver() const = 0;
  virtual RtpTransceiverDirection direction() const = 0;
  virtual void SetDirection(RtpTransceiverDirection direction) = 0;
  // The direction the last negotiation settled on.
  virtual std::optional<RtpTransceiverDirection> current_direction() const = 0;

 protected:
  ~RtpTransceiverInterface() override = default;
};

}  // namespace webrtc

#endif  // API_RTP_SENDER_INTERFACE_H_
