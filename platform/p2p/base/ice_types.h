#ifndef P2P_BASE_ICE_TYPES_H_
#define P2P_BASE_ICE_TYPES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace cricket {

enum IceRole { ICEROLE_CONTROLLING = 0, ICEROLE_CONTROLLED, ICEROLE_UNKNOWN };

enum IceGatheringState { kIceGatheringNew = 0, kIceGatheringGathering, kIceGatheringComplete };

// ICE credentials of one side.
struct IceParameters {
  IceParameters() = default;
  IceParameters(const std::string& ufrag, const std::string& pwd) : ufrag(ufrag), pwd(pwd) {}
  bool operator==(const IceParameters& o) const { return ufrag == o.ufrag && pwd == o.pwd; }
  bool operator!=(const IceParameters& o) const { return !(*this == o); }
  std::string ufrag;
  std::string pwd;
};

// Random credentials of the lengths RFC 8445 asks for (ufrag >= 4, pwd >= 22
// characters of ice-char).
IceParameters CreateRandomIceParameters();

// Timings of the checks, all in ms on rtc::TimeMillis.
struct IceConfig {
  int weak_ping_interval = 48;          // while a connection is not writable
  int strong_ping_interval = 480;       // writable, not yet stable
  int stable_ping_interval = 1000;      // writable and answering
  int receiving_timeout = 2500;         // nothing heard: not receiving
  int unwritable_after_failures = 5;    // unanswered pings before ...
  int unwritable_timeout = 5000;        // ... and this long: write unreliable
  int write_timeout = 15000;            // no answer this long: write timeout
  int connect_timeout = 10000;          // never answered this long: failed
  int dead_connection_timeout = 30000;  // failed and silent this long: removed
  int tick_interval = 20;               // how often the checks run
};

// Which local addresses to gather on: IP texts ("127.0.0.1") or interface
// names ("lo"). Empty: every up, non-loopback interface.
// The allocator's switches ride along: which protocols to gather, and how
// much IPv6 (none, or at most that many IPv6 addresses, in the order the
// system lists them).
struct NetworkAllowList {
  std::vector<std::string> entries;
  bool disable_udp = false;
  bool disable_tcp = false;
  bool disable_ipv6 = false;
  int max_ipv6_networks = 5;
};

}  // namespace cricket

namespace webrtc {

// The standardized transport state (W3C RTCIceTransportState).
enum class IceTransportState {
  kNew,
  kChecking,
  kConnected,
  kCompleted,
  kFailed,
  kDisconnected,
  kClosed,
};

const char* IceTransportStateToString(IceTransportState state);

}  // namespace webrtc

#endif  // P2P_BASE_ICE_TYPES_H_
