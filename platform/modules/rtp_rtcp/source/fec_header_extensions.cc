#include "modules/rtp_rtcp/source/fec_header_extensions.h"

#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/source/rtp_header_extensions.h"
#include "rtc_base/logging.h"

namespace webrtc {

void RegisterFecHeaderExtensions(const std::vector<RtpExtension>& extensions,
                                 const char* sender_name, RtpHeaderExtensionMap* map) {
  for (const RtpExtension& extension : extensions) {
    const std::string& uri = extension.uri;
    if (uri == kUriTransportSequenceNumber || uri == kUriAbsSendTime ||
        uri == kUriTransmissionOffset || uri == kUriMid || uri == kUriRid) {
      map->RegisterByUri(extension.id, uri);
    } else {
      RTC_LOG(LS_INFO) << sender_name
                       << " only supports RTP header extensions for BWE and MID, "
                          "so the extension "
                       << uri << " (id " << extension.id << ") will not be used.";
    }
  }
}

size_t FecHeaderExtensionsSize(const RtpHeaderExtensionMap& map, const std::string& mid,
                               const std::string& rid) {
  struct Item {
    RTPExtensionType type;
    size_t size;
  };
  const Item items[] = {
      {kRtpExtensionTransportSequenceNumber, TransportSequenceNumber::kValueSizeBytes},
      {kRtpExtensionAbsoluteSendTime, AbsoluteSendTime::kValueSizeBytes},
      {kRtpExtensionTransmissionTimeOffset, TransmissionOffset::kValueSizeBytes},
      {kRtpExtensionMid, mid.size()},
      {kRtpExtensionRtpStreamId, rid.size()},
  };
  bool two_byte = false;
  for (const Item& item : items) {
    if (map.IsRegistered(item.type) && item.size > 0 &&
        (map.GetId(item.type) > RtpHeaderExtensionMap::kMaxOneByteId || item.size > 16)) {
      two_byte = true;
    }
  }
  size_t elements = 0;
  for (const Item& item : items) {
    if (map.IsRegistered(item.type) && item.size > 0)
      elements += (two_byte ? 2 : 1) + item.size;
  }
  if (elements == 0)
    return 0;
  return 4 + (elements + 3) / 4 * 4;
}

}  // namespace webrtc
