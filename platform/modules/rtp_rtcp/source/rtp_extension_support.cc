#include "modules/rtp_rtcp/source/rtp_extension_support.h"

#include "modules/rtp_rtcp/include/rtp_extension_uris.h"

namespace webrtc {
namespace {

bool OneOf(const std::string& uri, std::initializer_list<const char*> uris) {
  for (const char* candidate : uris) {
    if (uri == candidate)
      return true;
  }
  return false;
}

}  // namespace

bool IsRtpExtensionSupportedForAudio(const std::string& uri) {
  return OneOf(uri, {kUriAudioLevel, kUriAbsSendTime, kUriAbsCaptureTime,
                     kUriTransportSequenceNumber, kUriTransportSequenceNumber02, kUriMid,
                     kUriRid, kUriRepairedRid, kUriAudioRetransmit});
}

bool IsRtpExtensionSupportedForVideo(const std::string& uri) {
  return OneOf(uri, {kUriTransmissionOffset, kUriAbsSendTime, kUriAbsCaptureTime,
                     kUriVideoOrientation, kUriTransportSequenceNumber,
                     kUriTransportSequenceNumber02, kUriPlayoutDelay, kUriVideoContentType,
                     kUriVideoTiming, kUriMid, kUriGenericFrameDescriptor00,
                     kUriDependencyDescriptor, kUriColorSpace, kUriRid, kUriRepairedRid,
                     kUriVideoLayersAllocation, kUriVideoFrameTrackingId, kUriFrameMarking});
}

}  // namespace webrtc
