#include "net/protocol/kcp/kcp_url.h"

#include <cctype>

namespace zelk {

KcpUrl KcpUrl::Parse(const std::string& url) {
  KcpUrl out;
  size_t colon = url.find(':');
  out.scheme = url.substr(0, colon);
  size_t query = url.find('?');
  if (query != std::string::npos) out.auth = url.substr(query + 1);
  if (colon == std::string::npos) return out;
  // The port's colon is the last one before the query, so that a query
  // holding ":" does not move it.
  std::string before_query = url.substr(0, query);
  size_t last = before_query.rfind(':');
  size_t host_start = colon + 3;  // past "://"
  if (last != std::string::npos && last > colon && host_start <= last) {
    out.host = before_query.substr(host_start, last - host_start);
    long port = 0;
    size_t i = last + 1;
    size_t digits = 0;
    for (; i < before_query.size() && std::isdigit(static_cast<unsigned char>(before_query[i]));
         ++i, ++digits) {
      port = port * 10 + (before_query[i] - '0');
      if (port > 65535) break;
    }
    if (digits > 0 && port > 0 && port <= 65535) out.port = static_cast<int>(port);
  }
  return out;
}

std::string KcpUrl::Redacted(const std::string& url) {
  size_t query = url.find('?');
  if (query == std::string::npos) return url;
  return url.substr(0, query) + "?<redacted>";
}

}  // namespace zelk
