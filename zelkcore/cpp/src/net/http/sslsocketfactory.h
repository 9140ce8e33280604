#ifndef NET_HTTP_SSLSOCKETFACTORY_H_
#define NET_HTTP_SSLSOCKETFACTORY_H_

// Makes the asynchronous TCP sockets of the HTTP layer from an underlying
// factory (a socket server) and, given a host name, wraps each in a TLS
// client that verifies the server's certificate against that name. Every
// request is made directly: no proxy is detected or used.

#include <string>

#include "rtc_base/socket_factory.h"

namespace zelk {

// What the system's owners always set: no proxy.
struct ProxySetting {
  enum Type { kNone = 0, kHttps = 1, kSocks5 = 2, kUnknown = 3 };
  Type type = kNone;
};

class SslSocketFactory : public rtc::SocketFactory {
 public:
  SslSocketFactory(rtc::SocketFactory* factory, const std::string& user_agent);
  ~SslSocketFactory() override;

  // Stores the setting and turns proxy auto-detection off.
  void SetProxy(const ProxySetting& proxy);
  const ProxySetting& proxy() const { return proxy_; }
  bool autodetect_proxy() const { return autodetect_proxy_; }
  // Later sockets are TLS clients for `hostname`; empty: plain TCP.
  void SetSslHostname(const std::string& hostname) { hostname_ = hostname; }
  const std::string& ssl_hostname() const { return hostname_; }

  rtc::Socket* CreateSocket(int family, int type) override;
  rtc::AsyncSocket* CreateAsyncSocket(int family, int type) override;

 private:
  rtc::AsyncSocket* CreateProxySocket(const ProxySetting& proxy, int family, int type);

  rtc::SocketFactory* const factory_;
  const std::string agent_;
  bool autodetect_proxy_ = true;
  ProxySetting proxy_;
  std::string hostname_;
};

}  // namespace zelk

#endif  // NET_HTTP_SSLSOCKETFACTORY_H_
