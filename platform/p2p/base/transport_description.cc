#include "p2p/base/transport_description.h"

#include <algorithm>

namespace cricket {

const char ICE_OPTION_TRICKLE[] = "trickle";

namespace {
const char* const kRoleNames[] = {"", "active", "passive", "actpass", "holdconn"};
}  // namespace

bool StringToConnectionRole(const std::string& text, ConnectionRole* role) {
  for (int i = CONNECTIONROLE_ACTIVE; i <= CONNECTIONROLE_HOLDCONN; ++i) {
    if (text == kRoleNames[i]) {
      *role = static_cast<ConnectionRole>(i);
      return true;
    }
  }
  return false;
}

const char* ConnectionRoleToString(ConnectionRole role) {
  int i = static_cast<int>(role);
  return (i >= 0 && i <= CONNECTIONROLE_HOLDCONN) ? kRoleNames[i] : "";
}

TransportDescription::TransportDescription(const TransportDescription& o) { *this = o; }

TransportDescription& TransportDescription::operator=(const TransportDescription& o) {
  if (this == &o) return *this;
  transport_options = o.transport_options;
  ice_ufrag = o.ice_ufrag;
  ice_pwd = o.ice_pwd;
  ice_lite = o.ice_lite;
  connection_role = o.connection_role;
  identity_fingerprint = o.identity_fingerprint
                             ? std::make_unique<rtc::SSLFingerprint>(*o.identity_fingerprint)
                             : nullptr;
  return *this;
}

bool TransportDescription::HasOption(const std::string& option) const {
  return std::find(transport_options.begin(), transport_options.end(), option) !=
         transport_options.end();
}

}  // namespace cricket
