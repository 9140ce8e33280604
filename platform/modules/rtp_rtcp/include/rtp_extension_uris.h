#ifndef MODULES_RTP_RTCP_INCLUDE_RTP_EXTENSION_URIS_H_
#define MODULES_RTP_RTCP_INCLUDE_RTP_EXTENSION_URIS_H_

// The URIs header extensions are negotiated under (SDP a=extmap lines).

namespace webrtc {

constexpr char kUriTransmissionOffset[] = "urn:ietf:params:rtp-hdrext:toffset";
constexpr char kUriAudioLevel[] = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";
constexpr char kUriAudioRetransmit[] = "urn:ietf:params:rtp-hdrext:ssrc-audio-retransmit";
constexpr char kUriCsrcAudioLevel[] = "urn:ietf:params:rtp-hdrext:csrc-audio-level";
constexpr char kUriInbandComfortNoise[] = "http://www.webrtc.org/experiments/rtp-hdrext/inband-cn";
constexpr char kUriAbsSendTime[] = "http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time";
constexpr char kUriAbsCaptureTime[] =
    "http://www.webrtc.org/experiments/rtp-hdrext/abs-capture-time";
constexpr char kUriVideoOrientation[] = "urn:3gpp:video-orientation";
constexpr char kUriTransportSequenceNumber[] =
    "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";
constexpr char kUriTransportSequenceNumber02[] =
    "http://www.webrtc.org/experiments/rtp-hdrext/transport-wide-cc-02";
constexpr char kUriPlayoutDelay[] = "http://www.webrtc.org/experiments/rtp-hdrext/playout-delay";
constexpr char kUriVideoContentType[] =
    "http://www.webrtc.org/experiments/rtp-hdrext/video-content-type";
constexpr char kUriVideoLayersAllocation[] =
    "http://www.webrtc.org/experiments/rtp-hdrext/video-layers-allocation00";
constexpr char kUriVideoTiming[] = "http://www.webrtc.org/experiments/rtp-hdrext/video-timing";
constexpr char kUriRid[] = "urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id";
constexpr char kUriRepairedRid[] = "urn:ietf:params:rtp-hdrext:sdes:repaired-rtp-stream-id";
constexpr char kUriMid[] = "urn:ietf:params:rtp-hdrext:sdes:mid";
constexpr char kUriGenericFrameDescriptor00[] =
    "http://www.webrtc.org/experiments/rtp-hdrext/generic-frame-descriptor-00";
constexpr char kUriDependencyDescriptor[] =
    "https://aomediacodec.github.io/av1-rtp-spec/#dependency-descriptor-rtp-header-extension";
constexpr char kUriColorSpace[] = "http://www.webrtc.org/experiments/rtp-hdrext/color-space";
constexpr char kUriVideoFrameTrackingId[] =
    "http://www.webrtc.org/experiments/rtp-hdrext/video-frame-tracking-id";
constexpr char kUriFrameMarking[] = "urn:ietf:params:rtp-hdrext:framemarking";

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_INCLUDE_RTP_EXTENSION_URIS_H_
