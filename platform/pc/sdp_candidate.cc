#include "pc/sdp_candidate.h"

#include <cctype>
#include <sstream>
#include <vector>

#include "pc/sdp_text.h"

namespace webrtc {

namespace {

const char kPrefix[] = "candidate:";

// SDP writes addresses bare, IPv6 included.
std::string HostText(const rtc::SocketAddress& a) {
  return a.ipaddr().IsNil() ? a.hostname() : a.ipaddr().ToString();
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool ParseCandidateAttribute(const std::string& text, cricket::Candidate* out,
                             std::string* error) {
  std::string body = text;
  if (body.compare(0, 2, "a=") == 0) body = body.substr(2);
  if (body.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0) {
    return Fail(error, "Expect line: candidate:<candidate-str>");
  }
  std::vector<std::string> f = sdp::Split(body.substr(sizeof(kPrefix) - 1), ' ');
  if (f.size() < 8) return Fail(error, "Expect at least 8 fields in a candidate");
  int64_t component, priority, port;
  if (!sdp::ParseInt(f[1], 1, 256, &component)) return Fail(error, "Invalid component");
  std::string protocol = f[2];
  for (char& c : protocol) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (protocol != cricket::UDP_PROTOCOL_NAME && protocol != cricket::TCP_PROTOCOL_NAME &&
      protocol != "ssltcp") {
    return Fail(error, "Unsupported transport type");
  }
  if (!sdp::ParseInt(f[3], 0, 0xFFFFFFFFll, &priority)) return Fail(error, "Invalid priority");
  if (!sdp::ParseInt(f[5], 0, 65535, &port)) return Fail(error, "Invalid port");
  if (f[6] != "typ") return Fail(error, "Expect \"typ\" as the seventh field");
  const std::string& type = f[7];
  if (type != cricket::LOCAL_PORT_TYPE && type != cricket::STUN_PORT_TYPE &&
      type != cricket::PRFLX_PORT_TYPE && type != cricket::RELAY_PORT_TYPE) {
    return Fail(error, "Unsupported candidate type");
  }
  rtc::SocketAddress address(f[4], static_cast<int>(port));
  if (f[4].empty()) return Fail(error, "Invalid address");

  cricket::Candidate c(static_cast<int>(component), protocol, address,
                       static_cast<uint32_t>(priority), "", "", type, 0, f[0]);
  size_t i = 8;
  if (i + 3 < f.size() && f[i] == "raddr" && f[i + 2] == "rport") {
    int64_t rport;
    if (!sdp::ParseInt(f[i + 3], 0, 65535, &rport)) return Fail(error, "Invalid rport");
    c.set_related_address(rtc::SocketAddress(f[i + 1], static_cast<int>(rport)));
    i += 4;
  }
  if (protocol == cricket::TCP_PROTOCOL_NAME && i + 1 < f.size() && f[i] == "tcptype") {
    const std::string& t = f[i + 1];
    if (t != cricket::TCPTYPE_ACTIVE_STR && t != cricket::TCPTYPE_PASSIVE_STR &&
        t != cricket::TCPTYPE_SIMOPEN_STR) {
      return Fail(error, "Invalid TCP candidate type");
    }
    c.set_tcptype(t);
    i += 2;
  }
  // Extension pairs: the known ones are read, others are ignored as the
  // grammar allows.
  for (; i + 1 < f.size(); i += 2) {
    const std::string& name = f[i];
    const std::string& value = f[i + 1];
    int64_t v;
    if (name == "generation") {
      if (!sdp::ParseInt(value, 0, 0xFFFFFFFFll, &v)) return Fail(error, "Invalid generation");
      c.set_generation(static_cast<uint32_t>(v));
    } else if (name == "ufrag") {
      c.set_username(value);
    } else if (name == "network-id") {
      if (!sdp::ParseInt(value, 0, 65535, &v)) return Fail(error, "Invalid network-id");
      c.set_network_id(static_cast<uint16_t>(v));
    } else if (name == "network-cost") {
      if (!sdp::ParseInt(value, 0, 65535, &v)) return Fail(error, "Invalid network-cost");
      c.set_network_cost(static_cast<uint16_t>(v));
    }
  }
  *out = c;
  return true;
}

std::string WriteCandidateAttribute(const cricket::Candidate& c) {
  std::ostringstream os;
  os << kPrefix << c.foundation() << " " << c.component() << " " << c.protocol() << " "
     << c.priority() << " " << HostText(c.address()) << " "
     << c.address().port() << " typ " << c.type();
  if (!c.related_address().IsNil()) {
    os << " raddr " << HostText(c.related_address()) << " rport "
       << c.related_address().port();
  }
  if (c.protocol() == cricket::TCP_PROTOCOL_NAME && !c.tcptype().empty()) {
    os << " tcptype " << c.tcptype();
  }
  os << " generation " << c.generation();
  if (!c.username().empty()) os << " ufrag " << c.username();
  if (c.network_id() != 0) os << " network-id " << c.network_id();
  if (c.network_cost() != 0) os << " network-cost " << c.network_cost();
  return os.str();
}

}  // namespace webrtc
