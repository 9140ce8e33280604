#include "p2p/base/candidate.h"

#include <sstream>

namespace cricket {

const char LOCAL_PORT_TYPE[] = "host";
const char STUN_PORT_TYPE[] = "srflx";
const char PRFLX_PORT_TYPE[] = "prflx";
const char RELAY_PORT_TYPE[] = "relay";
const char UDP_PROTOCOL_NAME[] = "udp";
const char TCP_PROTOCOL_NAME[] = "tcp";
const char TCPTYPE_ACTIVE_STR[] = "active";
const char TCPTYPE_PASSIVE_STR[] = "passive";
const char TCPTYPE_SIMOPEN_STR[] = "so";

Candidate::Candidate()
    : component_(0), priority_(0), generation_(0), network_id_(0), network_cost_(0) {}

Candidate::Candidate(int component, const std::string& protocol,
                     const rtc::SocketAddress& address, uint32_t priority,
                     const std::string& username, const std::string& password,
                     const std::string& type, uint32_t generation, const std::string& foundation)
    : component_(component),
      protocol_(protocol),
      address_(address),
      priority_(priority),
      username_(username),
      password_(password),
      type_(type),
      generation_(generation),
      foundation_(foundation),
      network_id_(0),
      network_cost_(0) {}

uint32_t Candidate::ComputePriority(uint32_t type_preference, uint32_t local_preference,
                                    int component) {
  return (type_preference << 24) | ((local_preference & 0xFFFF) << 8) |
         static_cast<uint32_t>(256 - component);
}

bool Candidate::IsEquivalent(const Candidate& other) const {
  return component_ == other.component_ && protocol_ == other.protocol_ &&
         address_ == other.address_ && type_ == other.type_;
}

std::string Candidate::ToString() const { return ToStringInternal(false); }

std::string Candidate::ToSensitiveString() const { return ToStringInternal(true); }

// The ICE password never appears: these texts reach logs and reports.
std::string Candidate::ToStringInternal(bool sensitive) const {
  std::ostringstream os;
  std::string address = sensitive ? address_.HostAsURIString().substr(0, 3) + "x:" +
                                        address_.PortAsString()
                                  : address_.ToString();
  os << "Cand[" << foundation_ << ":" << component_ << ":" << protocol_ << ":" << priority_
     << ":" << address << ":" << type_ << ":" << related_address_.ToString() << ":"
     << username_ << ":" << (password_.empty() ? "" : "***") << ":" << network_id_ << ":" << network_cost_ << ":"
     << generation_ << "]";
  return os.str();
}

}  // namespace cricket
