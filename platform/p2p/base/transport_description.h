#ifndef P2P_BASE_TRANSPORT_DESCRIPTION_H_
#define P2P_BASE_TRANSPORT_DESCRIPTION_H_

#include <memory>
#include <string>
#include <vector>

#include "p2p/base/ssl_fingerprint.h"

namespace cricket {

// a=setup (RFC 4145): who starts the DTLS handshake.
enum ConnectionRole {
  CONNECTIONROLE_NONE = 0,
  CONNECTIONROLE_ACTIVE,
  CONNECTIONROLE_PASSIVE,
  CONNECTIONROLE_ACTPASS,
  CONNECTIONROLE_HOLDCONN,
};

bool StringToConnectionRole(const std::string& text, ConnectionRole* role);
const char* ConnectionRoleToString(ConnectionRole role);

extern const char ICE_OPTION_TRICKLE[];

// ICE credentials and DTLS identity of one transport, as a media section
// (or the session level) states them.
struct TransportDescription {
  TransportDescription() = default;
  TransportDescription(const TransportDescription& o);
  TransportDescription& operator=(const TransportDescription& o);

  bool HasOption(const std::string& option) const;

  std::vector<std::string> transport_options;  // a=ice-options
  std::string ice_ufrag;
  std::string ice_pwd;
  bool ice_lite = false;
  ConnectionRole connection_role = CONNECTIONROLE_NONE;
  std::unique_ptr<rtc::SSLFingerprint> identity_fingerprint;
};

}  // namespace cricket

#endif  // P2P_BASE_TRANSPORT_DESCRIPTION_H_
