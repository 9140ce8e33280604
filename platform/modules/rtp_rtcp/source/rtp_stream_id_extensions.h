#ifndef MODULES_RTP_RTCP_SOURCE_RTP_STREAM_ID_EXTENSIONS_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_STREAM_ID_EXTENSIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/include/rtp_rtcp_defines.h"

namespace webrtc {

// The SDES items carried as header extensions (RFC 8843 MID, RFC 8852 RID
// and repaired RID): the identifier's text, 1 to 255 bytes, no terminator.
// Trailing zero bytes some senders pad with are dropped on reading.
class StringExtension {
 public:
  using value_type = std::string;
  static constexpr size_t kMaxValueSizeBytes = 255;

  static bool Parse(const uint8_t* data, size_t size, std::string* value);
  static size_t ValueSize(const std::string& value) { return value.size(); }
  // Refuses an empty or too long value.
  static bool Write(uint8_t* data, size_t size, const std::string& value);
};

class RtpMid : public StringExtension {
 public:
  static constexpr RTPExtensionType kId = kRtpExtensionMid;
  static constexpr const char* Uri() { return kUriMid; }
};

class RtpStreamId : public StringExtension {
 public:
  static constexpr RTPExtensionType kId = kRtpExtensionRtpStreamId;
  static constexpr const char* Uri() { return kUriRid; }
};

class RepairedRtpStreamId : public StringExtension {
 public:
  static constexpr RTPExtensionType kId = kRtpExtensionRepairedRtpStreamId;
  static constexpr const char* Uri() { return kUriRepairedRid; }
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_STREAM_ID_EXTENSIONS_H_
