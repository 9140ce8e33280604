#include "modules/rtp_rtcp/include/rtp_header_extension_map.h"

#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

struct ExtensionInfo {
  RTPExtensionType type;
  const char* uri;
};

// Lookup order: the first match wins when a URI is searched.
constexpr ExtensionInfo kExtensions[] = {
    {kRtpExtensionTransmissionTimeOffset, kUriTransmissionOffset},
    {kRtpExtensionAudioLevel, kUriAudioLevel},
    {kRtpExtensionCsrcAudioLevel, kUriCsrcAudioLevel},
    {kRtpExtensionAbsoluteSendTime, kUriAbsSendTime},
    {kRtpExtensionAbsoluteCaptureTime, kUriAbsCaptureTime},
    {kRtpExtensionVideoRotation, kUriVideoOrientation},
    {kRtpExtensionTransportSequenceNumber, kUriTransportSequenceNumber},
    {kRtpExtensionTransportSequenceNumber02, kUriTransportSequenceNumber02},
    {kRtpExtensionPlayoutDelay, kUriPlayoutDelay},
    {kRtpExtensionVideoContentType, kUriVideoContentType},
    {kRtpExtensionVideoLayersAllocation, kUriVideoLayersAllocation},
    {kRtpExtensionVideoTiming, kUriVideoTiming},
    {kRtpExtensionRtpStreamId, kUriRid},
    {kRtpExtensionRepairedRtpStreamId, kUriRepairedRid},
    {kRtpExtensionMid, kUriMid},
    {kRtpExtensionGenericFrameDescriptor00, kUriGenericFrameDescriptor00},
    {kRtpExtensionDependencyDescriptor, kUriDependencyDescriptor},
    {kRtpExtensionColorSpace, kUriColorSpace},
    {kRtpExtensionInbandComfortNoise, kUriInbandComfortNoise},
    {kRtpExtensionVideoFrameTrackingId, kUriVideoFrameTrackingId},
    {kRtpExtensionFrameMarking, kUriFrameMarking},
    {kRtpExtensionAudioRetransmit, kUriAudioRetransmit},
};

bool ValidType(RTPExtensionType type) {
  return type > kRtpExtensionNone && type < kRtpExtensionNumberOfExtensions;
}

}  // namespace

RtpHeaderExtensionMap::RtpHeaderExtensionMap(bool extmap_allow_mixed)
    : extmap_allow_mixed_(extmap_allow_mixed) {}

RtpHeaderExtensionMap::RtpHeaderExtensionMap(const std::vector<RtpExtension>& extensions) {
  for (const RtpExtension& extension : extensions)
    RegisterByUri(extension.id, extension.uri);
}

bool RtpHeaderExtensionMap::RegisterByType(int id, RTPExtensionType type) {
  if (!ValidType(type))
    return false;
  if (id < kMinId || id > kMaxId) {
    RTC_LOG(LS_WARNING) << "Header extension id " << id << " for " << UriOf(type)
                        << " is out of range";
    return false;
  }
  RTPExtensionType current = GetType(id);
  if (current == type)
    return true;
  if (current != kRtpExtensionNone) {
    RTC_LOG(LS_WARNING) << "Header extension id " << id << " is taken by " << UriOf(current);
    return false;
  }
  if (ids_[type] != kInvalidId) {
    RTC_LOG(LS_WARNING) << UriOf(type) << " is already registered under id " << int{ids_[type]};
    return false;
  }
  ids_[type] = static_cast<uint8_t>(id);
  return true;
}

bool RtpHeaderExtensionMap::RegisterByUri(int id, const std::string& uri) {
  RTPExtensionType type = TypeOfUri(uri);
  if (type == kRtpExtensionNone) {
    RTC_LOG(LS_INFO) << "Unknown header extension " << uri << " not registered";
    return false;
  }
  return RegisterByType(id, type);
}

RTPExtensionType RtpHeaderExtensionMap::GetType(int id) const {
  if (id < kMinId || id > kMaxId)
    return kRtpExtensionNone;
  for (int t = 1; t < kRtpExtensionNumberOfExtensions; ++t) {
    if (ids_[t] == id)
      return static_cast<RTPExtensionType>(t);
  }
  return kRtpExtensionNone;
}

int RtpHeaderExtensionMap::GetId(RTPExtensionType type) const {
  return ValidType(type) ? ids_[type] : kInvalidId;
}

int RtpHeaderExtensionMap::Deregister(RTPExtensionType type) {
  if (!ValidType(type))
    return kInvalidId;
  int id = ids_[type];
  ids_[type] = kInvalidId;
  return id;
}

void RtpHeaderExtensionMap::Deregister(const std::string& uri) {
  Deregister(TypeOfUri(uri));
}

const char* RtpHeaderExtensionMap::UriOf(RTPExtensionType type) {
  for (const ExtensionInfo& info : kExtensions) {
    if (info.type == type)
      return info.uri;
  }
  return "";
}

RTPExtensionType RtpHeaderExtensionMap::TypeOfUri(const std::string& uri) {
  for (const ExtensionInfo& info : kExtensions) {
    if (uri == info.uri)
      return info.type;
  }
  return kRtpExtensionNone;
}

}  // namespace webrtc
