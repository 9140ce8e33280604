#ifndef NET_PROTOCOL_KCP_KCP_URL_H_
#define NET_PROTOCOL_KCP_KCP_URL_H_

#include <string>

namespace zelk {

// A node's KCP endpoint: "kcp://host:port?query". The query carries the
// access token and is sent as the login text.
struct KcpUrl {
  std::string scheme;
  std::string host;
  int port = -1;      // -1 when missing or not a port number
  std::string auth;   // everything after the first "?"

  static KcpUrl Parse(const std::string& url);
  bool IsKcp() const { return scheme == "kcp" || scheme == "KCP"; }
  // The URL without its query, for logs: the query holds the token.
  static std::string Redacted(const std::string& url);
};

}  // namespace zelk

#endif  // NET_PROTOCOL_KCP_KCP_URL_H_
