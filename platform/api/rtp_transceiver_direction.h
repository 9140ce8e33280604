#ifndef API_RTP_TRANSCEIVER_DIRECTION_H_
#define API_RTP_TRANSCEIVER_DIRECTION_H_

namespace webrtc {

enum class RtpTransceiverDirection {
  kSendRecv,
  kSendOnly,
  kRecvOnly,
  kInactive,
  kStopped,
};

inline bool RtpTransceiverDirectionHasSend(RtpTransceiverDirection d) {
  return d == RtpTransceiverDirection::kSendRecv || d == RtpTransceiverDirection::kSendOnly;
}

inline bool RtpTransceiverDirectionHasRecv(RtpTransceiverDirection d) {
  return d == RtpTransceiverDirection::kSendRecv || d == RtpTransceiverDirection::kRecvOnly;
}

// The direction an answer takes towards an offer of `offered`.
inline RtpTransceiverDirection RtpTransceiverDirectionReversed(RtpTransceiverDirection d) {
  switch (d) {
    case RtpTransceiverDirection::kSendOnly:
      return RtpTransceiverDirection::kRecvOnly;
    case RtpTransceiverDirection::kRecvOnly:
      return RtpTransceiverDirection::kSendOnly;
    default:
      return d;
  }
}

}  // namespace webrtc

#endif  // API_RTP_TRANSCEIVER_DIRECTION_H_
