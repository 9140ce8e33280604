#include "rtc_base/ssl_init.h"

#include <openssl/ssl.h>

namespace rtc {

bool InitializeSSL() {
  return OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                          nullptr) == 1;
}

bool CleanupSSL() { return true; }  // OpenSSL 3 cleans up at exit by itself

}  // namespace rtc
