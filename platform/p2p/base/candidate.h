#ifndef P2P_BASE_CANDIDATE_H_
#define P2P_BASE_CANDIDATE_H_

#include <cstdint>
#include <string>

#include "rtc_base/socket_address.h"

namespace cricket {

extern const char LOCAL_PORT_TYPE[];  // "host"
extern const char STUN_PORT_TYPE[];   // "srflx"
extern const char PRFLX_PORT_TYPE[];  // "prflx"
extern const char RELAY_PORT_TYPE[];  // "relay"

extern const char UDP_PROTOCOL_NAME[];  // "udp"
extern const char TCP_PROTOCOL_NAME[];  // "tcp"

// RFC 6544 roles of a TCP candidate.
extern const char TCPTYPE_ACTIVE_STR[];
extern const char TCPTYPE_PASSIVE_STR[];
extern const char TCPTYPE_SIMOPEN_STR[];

constexpr int ICE_CANDIDATE_COMPONENT_RTP = 1;
constexpr int ICE_CANDIDATE_COMPONENT_RTCP = 2;

// One ICE candidate: a transport address that a peer may be reached at.
class Candidate {
 public:
  Candidate();
  Candidate(int component, const std::string& protocol, const rtc::SocketAddress& address,
            uint32_t priority, const std::string& username, const std::string& password,
            const std::string& type, uint32_t generation, const std::string& foundation);

  int component() const { return component_; }
  void set_component(int c) { component_ = c; }
  const std::string& protocol() const { return protocol_; }
  void set_protocol(const std::string& p) { protocol_ = p; }
  const rtc::SocketAddress& address() const { return address_; }
  void set_address(const rtc::SocketAddress& a) { address_ = a; }
  uint32_t priority() const { return priority_; }
  void set_priority(uint32_t p) { priority_ = p; }
  const std::string& username() const { return username_; }
  void set_username(const std::string& u) { username_ = u; }
  const std::string& password() const { return password_; }
  void set_password(const std::string& p) { password_ = p; }
  const std::string& type() const { return type_; }
  void set_type(const std::string& t) { type_ = t; }
  uint32_t generation() const { return generation_; }
  void set_generation(uint32_t g) { generation_ = g; }
  const std::string& foundation() const { return foundation_; }
  void set_foundation(const std::string& f) { foundation_ = f; }
  const rtc::SocketAddress& related_address() const { return related_address_; }
  void set_related_address(const rtc::SocketAddress& a) { related_address_ = a; }
  const std::string& tcptype() const { return tcptype_; }
  void set_tcptype(const std::string& t) { tcptype_ = t; }
  uint16_t network_id() const { return network_id_; }
  void set_network_id(uint16_t id) { network_id_ = id; }
  uint16_t network_cost() const { return network_cost_; }
  void set_network_cost(uint16_t c) { network_cost_ = c; }
  const std::string& transport_name() const { return transport_name_; }
  void set_transport_name(const std::string& n) { transport_name_ = n; }
  const std::string& url() const { return url_; }
  void set_url(const std::string& u) { url_ = u; }

  bool is_local() const { return type_ == LOCAL_PORT_TYPE; }
  bool is_prflx() const { return type_ == PRFLX_PORT_TYPE; }

  // RFC 8445 5.1.2.1: type preference, local preference and component.
  static uint32_t ComputePriority(uint32_t type_preference, uint32_t local_preference,
                                  int component);

  // Same address, protocol, type and component.
  bool IsEquivalent(const Candidate& other) const;

  // "Cand[foundation:component:protocol:priority:address:type:related:ufrag:pwd:
  // network_id:cost:generation]", for logs.
  std::string ToString() const;
  // The same with the address hidden, for logs that leave the device.
  std::string ToSensitiveString() const;

 private:
  std::string ToStringInternal(bool sensitive) const;

  int component_;
  std::string protocol_;
  rtc::SocketAddress address_;
  uint32_t priority_;
  std::string username_;
  std::string password_;
  std::string type_;
  uint32_t generation_;
  std::string foundation_;
  rtc::SocketAddress related_address_;
  std::string tcptype_;
  uint16_t network_id_;
  uint16_t network_cost_;
  std::string transport_name_;
  std::string url_;
};

}  // namespace cricket

#endif  // P2P_BASE_CANDIDATE_H_
