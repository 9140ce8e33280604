#include "pc/rtp_transceiver.h"

#include "rtc_base/helpers.h"

namespace webrtc {

RtpSender::RtpSender(cricket::MediaType type, rtc::scoped_refptr<MediaStreamTrackInterface> track,
                     const std::vector<std::string>& stream_ids,
                     const std::vector<RtpEncodingParameters>& encodings)
    : type_(type),
      id_(track ? track->id() : rtc::CreateRandomUuid()),
      track_(track),
      stream_ids_(stream_ids),
      encodings_(encodings) {
  if (encodings_.empty()) encodings_.emplace_back();
  for (size_t i = 0; i < encodings_.size(); ++i) {
    if (!encodings_[i].ssrc) encodings_[i].ssrc = rtc::CreateRandomNonZeroId();
    if (encodings_.size() > 1 && encodings_[i].rid.empty()) encodings_[i].rid = std::to_string(i);
    if (type_ == cricket::MEDIA_TYPE_VIDEO) rtx_ssrcs_.push_back(rtc::CreateRandomNonZeroId());
  }
}

bool RtpSender::SetTrack(MediaStreamTrackInterface* track) {
  if (track) {
    bool audio = track->kind() == MediaStreamTrackInterface::kAudioKind;
    if (audio != (type_ == cricket::MEDIA_TYPE_AUDIO)) return false;
  }
  std::lock_guard<std::mutex> lock(mu_);
  track_ = track;
  return true;
}

rtc::scoped_refptr<MediaStreamTrackInterface> RtpSender::track() const {
  std::lock_guard<std::mutex> lock(mu_);
  return track_;
}

uint32_t RtpSender::ssrc() const {
  std::lock_guard<std::mutex> lock(mu_);
  return encodings_[0].ssrc.value_or(0);
}

std::vector<std::string> RtpSender::stream_ids() const {
  std::lock_guard<std::mutex> lock(mu_);
  return stream_ids_;
}

void RtpSender::set_stream_ids(const std::vector<std::string>& ids) {
  std::lock_guard<std::mutex> lock(mu_);
  stream_ids_ = ids;
}

RtpParameters RtpSender::GetParameters() const {
  std::lock_guard<std::mutex> lock(mu_);
  RtpParameters p;
  p.transaction_id = rtc::CreateRandomUuid();
  p.mid = mid_;
  p.encodings = encodings_;
  p.degradation_preference = degradation_;
  return p;
}

RTCError RtpSender::SetParameters(const RtpParameters& parameters) {
  std::lock_guard<std::mutex> lock(mu_);
  if (parameters.encodings.size() != encodings_.size()) {
    return RTCError(RTCErrorType::INVALID_MODIFICATION, "The number of encodings cannot change");
  }
  for (size_t i = 0; i < encodings_.size(); ++i) {
    const RtpEncodingParameters& e = parameters.encodings[i];
    if ((e.ssrc && e.ssrc != encodings_[i].ssrc) || e.rid != encodings_[i].rid) {
      return RTCError(RTCErrorType::INVALID_MODIFICATION, "SSRCs and rids cannot change");
    }
    if ((e.max_bitrate_bps && *e.max_bitrate_bps < 0) ||
        (e.scale_resolution_down_by && *e.scale_resolution_down_by < 1.0)) {
      return RTCError(RTCErrorType::INVALID_RANGE, "Encoding value out of range");
    }
  }
  std::vector<RtpEncodingParameters> next = parameters.encodings;
  for (size_t i = 0; i < next.size(); ++i) next[i].ssrc = encodings_[i].ssrc;
  encodings_ = next;
  degradation_ = parameters.degradation_preference;
  return RTCError::OK();
}

void RtpSender::set_mid(const std::string& mid) {
  std::lock_guard<std::mutex> lock(mu_);
  mid_ = mid;
}

std::vector<uint32_t> RtpSender::rtx_ssrcs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return rtx_ssrcs_;
}

std::vector<RtpEncodingParameters> RtpSender::encodings() const {
  std::lock_guard<std::mutex> lock(mu_);
  return encodings_;
}

rtc::scoped_refptr<MediaStreamTrackInterface> RtpReceiver::track() const {
  std::lock_guard<std::mutex> lock(mu_);
  return track_;
}

std::vector<rtc::scoped_refptr<MediaStreamInterface>> RtpReceiver::streams() const {
  std::lock_guard<std::mutex> lock(mu_);
  return streams_;
}

void RtpReceiver::SetTrack(rtc::scoped_refptr<MediaStreamTrackInterface> track,
                           const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams) {
  std::lock_guard<std::mutex> lock(mu_);
  track_ = track;
  streams_ = streams;
}

RtpTransceiver::RtpTransceiver(rtc::scoped_refptr<RtpSender> sender,
                               rtc::scoped_refptr<RtpReceiver> receiver,
                               RtpTransceiverDirection direction)
    : sender_(sender), receiver_(receiver), direction_(direction) {}

std::optional<std::string> RtpTransceiver::mid() const {
  std::lock_guard<std::mutex> lock(mu_);
  return mid_;
}

void RtpTransceiver::set_mid(const std::string& mid) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    mid_ = mid;
  }
  sender_->set_mid(mid);
}

RtpTransceiverDirection RtpTransceiver::direction() const {
  std::lock_guard<std::mutex> lock(mu_);
  return direction_;
}

void RtpTransceiver::SetDirection(RtpTransceiverDirection direction) {
  std::lock_guard<std::mutex> lock(mu_);
  direction_ = direction;
}

std::optional<RtpTransceiverDirection> RtpTransceiver::current_direction() const {
  std::lock_guard<std::mutex> lock(mu_);
  return current_direction_;
}

void RtpTransceiver::set_current_direction(RtpTransceiverDirection d) {
  std::lock_guard<std::mutex> lock(mu_);
  current_direction_ = d;
}

}  // namespace webrtc
