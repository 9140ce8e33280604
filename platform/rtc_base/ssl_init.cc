#include "rtc_base/ssl_init.h"

#include <openssl/ssl.h>

#include "rtc_base/openssl_adapter.h"

namespace rtc {

bool InitializeSSL() {
  return OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                          nullptr) == 1;
}

// OpenSSL 3 frees its own state at exit; what is ours is the shared client
// context of the TLS adapter.
bool CleanupSSL() {
  ReleaseSharedTlsContext();
  return true;
}

}  // namespace rtc
