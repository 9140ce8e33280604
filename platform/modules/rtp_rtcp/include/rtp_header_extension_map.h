#ifndef MODULES_RTP_RTCP_INCLUDE_RTP_HEADER_EXTENSION_MAP_H_
#define MODULES_RTP_RTCP_INCLUDE_RTP_HEADER_EXTENSION_MAP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "modules/rtp_rtcp/include/rtp_rtcp_defines.h"
#include "api/rtp_extension.h"

namespace webrtc {

// The negotiated header extensions of one stream: which local id (1..255,
// RFC 8285) each extension type is sent and received under. Ids 1..14 fit
// the one-byte form; higher ids need the two-byte form.
class RtpHeaderExtensionMap {
 public:
  static constexpr int kInvalidId = 0;
  static constexpr int kMinId = 1;
  static constexpr int kMaxId = 255;
  static constexpr int kMaxOneByteId = 14;

  RtpHeaderExtensionMap() = default;
  explicit RtpHeaderExtensionMap(bool extmap_allow_mixed);
  // Registers every extension we know; unknown URIs are skipped.
  explicit RtpHeaderExtensionMap(const std::vector<RtpExtension>& extensions);

  template <typename Extension>
  bool Register(int id) {
    return RegisterByType(id, Extension::kId);
  }
  // False when the id is out of range, taken by another type, or the type
  // is already registered under another id. Registering the same pair
  // twice is fine.
  bool RegisterByType(int id, RTPExtensionType type);
  bool RegisterByUri(int id, const std::string& uri);

  bool IsRegistered(RTPExtensionType type) const { return GetId(type) != kInvalidId; }
  // kRtpExtensionNone for an id nothing is registered under.
  RTPExtensionType GetType(int id) const;
  // kInvalidId when the type is not registered.
  int GetId(RTPExtensionType type) const;

  // Returns the id the type had, or kInvalidId.
  int Deregister(RTPExtensionType type);
  void Deregister(const std::string& uri);

  // Whether the peer accepts one- and two-byte forms on one stream
  // (a=extmap-allow-mixed), kept for the session description. Packets pick
  // their form themselves: one-byte when every element fits it.
  bool ExtmapAllowMixed() const { return extmap_allow_mixed_; }
  void SetExtmapAllowMixed(bool allow) { extmap_allow_mixed_ = allow; }

  // The URI table, in lookup order.
  static const char* UriOf(RTPExtensionType type);
  static RTPExtensionType TypeOfUri(const std::string& uri);

 private:
  uint8_t ids_[kRtpExtensionNumberOfExtensions] = {};
  bool extmap_allow_mixed_ = false;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_INCLUDE_RTP_HEADER_EXTENSION_MAP_H_
