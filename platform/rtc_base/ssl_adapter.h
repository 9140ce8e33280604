#ifndef RTC_BASE_SSL_ADAPTER_H_
#define RTC_BASE_SSL_ADAPTER_H_

#include <string>

#include "rtc_base/async_socket.h"

namespace rtc {

// TLS client over an AsyncSocket. Until StartSSL it passes bytes through.
// After StartSSL the handshake runs as soon as the socket is connected
// (at once if it already is), driven by the socket's events; its end is
// SignalConnectEvent on success, or SignalCloseEvent with:
//   EACCES  the server's certificate chain or name did not verify;
//   EPROTO  any other TLS failure;
//   the socket's error when the connection itself failed (ECONNRESET when
//   the server hung up in the middle of the handshake).
// The server's chain and name are verified unless SetIgnoreBadCert(true).
// After a Send that returned -1 with EWOULDBLOCK, SignalWriteEvent follows;
// the next Send may carry any data.
class SSLAdapter : public AsyncSocketAdapter {
 public:
  // Takes ownership of `socket`; never null.
  static SSLAdapter* Create(AsyncSocket* socket);

  // Trust anchors of every adapter made from now on: the certificates in
  // the PEM file `ca_file` and nothing else; "" restores the system's store.
  // False (nothing changed) when the file holds no usable certificate.
  static bool SetTrustedCaFileForTesting(const std::string& ca_file);

  // Accept any certificate. Off by default; never for production peers.
  virtual void SetIgnoreBadCert(bool ignore) = 0;

  // Starts TLS toward `hostname` (a name for SNI and name checks, or an IP
  // address checked against the certificate's IP entries). Returns 0, or -1
  // when TLS cannot start (no name while verifying, library failure).
  virtual int StartSSL(const std::string& hostname) = 0;

  // X509 verification result of the last handshake (X509_V_OK = 0).
  virtual long GetVerifyResult() const = 0;

 protected:
  explicit SSLAdapter(AsyncSocket* socket) : AsyncSocketAdapter(socket) {}
};

}  // namespace rtc

#endif  // RTC_BASE_SSL_ADAPTER_H_
