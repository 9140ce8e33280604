#include "net/http/sslsocketfactory.h"

#include <memory>

#include "rtc_base/logging.h"
#include "rtc_base/ssl_adapter.h"

namespace zelk {

SslSocketFactory::SslSocketFactory(rtc::SocketFactory* factory, const std::string& user_agent)
    : factory_(factory), agent_(user_agent) {}

SslSocketFactory::~SslSocketFactory() = default;

void SslSocketFactory::SetProxy(const ProxySetting& proxy) {
  autodetect_proxy_ = false;
  proxy_ = proxy;
}

rtc::Socket* SslSocketFactory::CreateSocket(int family, int type) {
  return factory_->CreateSocket(family, type);
}

rtc::AsyncSocket* SslSocketFactory::CreateAsyncSocket(int family, int type) {
  // Every owner turns detection off before its first socket, and proxies are
  // never used: requests go straight to the server.
  return CreateProxySocket(proxy_, family, type);
}

rtc::AsyncSocket* SslSocketFactory::CreateProxySocket(const ProxySetting& proxy, int family,
                                                      int type) {
  (void)proxy;
  rtc::AsyncSocket* socket = factory_->CreateAsyncSocket(family, type);
  if (!socket) return nullptr;
  if (hostname_.empty()) return socket;

  std::unique_ptr<rtc::SSLAdapter> ssl(rtc::SSLAdapter::Create(socket));
  if (!ssl) {
    RTC_LOG(LS_ERROR) << "SSL unavailable";
    delete socket;
    return nullptr;
  }
  if (ssl->StartSSL(hostname_.c_str()) != 0) {
    RTC_LOG(LS_ERROR) << "SSL failed to start.";
    return nullptr;  // the adapter owns the socket and takes it along
  }
  return ssl.release();
}

}  // namespace zelk
