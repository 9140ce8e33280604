#ifndef NET_JSONRPC2_SIGNAL_CLIENT_CONFIG_H_
#define NET_JSONRPC2_SIGNAL_CLIENT_CONFIG_H_

#include <string>
#include <vector>

namespace zelk {

// One endpoint of a signalling node.
struct SignalEndpoint {
  SignalEndpoint() = default;
  SignalEndpoint(const std::string& url, int protocol_type) : url(url), protocol_type(protocol_type) {}

  std::string url;        // without the query the client appends
  int protocol_type = 0;  // SignalTransport::kTypeWebSocket or kTypeKcp
  bool tried = false;     // set when the client opens it
};

struct SignalClientConfig {
  // Tried in this order until one connects.
  std::vector<SignalEndpoint> endpoints;
  std::string location;
  // The room's access token: a secret, never logged.
  std::string token;
  std::string ip;
  std::string canary;
  // Bounds each endpoint's connect (TCP, TLS and upgrade, or KCP login).
  int connect_timeout_ms = 0;
};

}  // namespace zelk

#endif  // NET_JSONRPC2_SIGNAL_CLIENT_CONFIG_H_
