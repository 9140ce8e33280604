#ifndef RTC_BASE_PROXY_INFO_H_
#define RTC_BASE_PROXY_INFO_H_

#include <string>

#include "rtc_base/socket_address.h"

namespace rtc {

enum ProxyType { PROXY_NONE, PROXY_HTTPS, PROXY_SOCKS5, PROXY_UNKNOWN };

// Where a socket factory would route connections through. Only PROXY_NONE
// is acted on: no proxy sockets are built.
struct ProxyInfo {
  ProxyType type = PROXY_NONE;
  SocketAddress address;
  std::string autoconfig_url;
  bool autodetect = false;
  std::string bypass_list;
  std::string username;
};

}  // namespace rtc

#endif  // RTC_BASE_PROXY_INFO_H_
