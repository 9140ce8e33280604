#ifndef MODULES_RTP_RTCP_INCLUDE_RTP_RTCP_DEFINES_H_
#define MODULES_RTP_RTCP_INCLUDE_RTP_RTCP_DEFINES_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// Header extension types. The numbers index the extension map's id table;
// they are ours, never on the wire.
enum RTPExtensionType : int {
  kRtpExtensionNone = 0,
  kRtpExtensionTransmissionTimeOffset = 1,
  kRtpExtensionAudioLevel = 2,
  kRtpExtensionAudioRetransmit = 3,
  kRtpExtensionCsrcAudioLevel = 4,
  kRtpExtensionInbandComfortNoise = 5,
  kRtpExtensionAbsoluteSendTime = 6,
  kRtpExtensionAbsoluteCaptureTime = 7,
  kRtpExtensionVideoRotation = 8,
  kRtpExtensionTransportSequenceNumber = 9,
  kRtpExtensionTransportSequenceNumber02 = 10,
  kRtpExtensionPlayoutDelay = 11,
  kRtpExtensionVideoContentType = 12,
  kRtpExtensionVideoLayersAllocation = 13,
  kRtpExtensionVideoTiming = 14,
  kRtpExtensionRtpStreamId = 15,
  kRtpExtensionRepairedRtpStreamId = 16,
  kRtpExtensionMid = 17,
  kRtpExtensionGenericFrameDescriptor00 = 18,
  kRtpExtensionDependencyDescriptor = 19,
  kRtpExtensionColorSpace = 20,
  kRtpExtensionVideoFrameTrackingId = 21,
  kRtpExtensionFrameMarking = 22,
  kRtpExtensionNumberOfExtensions = 23,
};

// What an outgoing packet carries; the send path treats each kind apart.
enum class RtpPacketMediaType : uint8_t {
  kAudio,
  kVideo,
  kRetransmission,
  kForwardErrorCorrection,
  kPadding,
};

// RTCP packet types (RFC 3550, RFC 4585, RFC 5104).
enum RtcpPacketType : uint8_t {
  kRtcpSr = 200,
  kRtcpRr = 201,
  kRtcpSdes = 202,
  kRtcpBye = 203,
  kRtcpApp = 204,
  kRtcpRtpfb = 205,
  kRtcpPsfb = 206,
  kRtcpXr = 207,
};

constexpr size_t kRtpHeaderSize = 12;
constexpr size_t kMaxRtpCsrcs = 15;
// The largest datagram we build or accept.
constexpr size_t kIpPacketSize = 1500;

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_INCLUDE_RTP_RTCP_DEFINES_H_
