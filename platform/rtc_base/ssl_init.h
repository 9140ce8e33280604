#ifndef RTC_BASE_SSL_INIT_H_
#define RTC_BASE_SSL_INIT_H_

namespace rtc {

// Process-wide TLS library setup; call once before any TLS use.
bool InitializeSSL();
bool CleanupSSL();

}  // namespace rtc

#endif  // RTC_BASE_SSL_INIT_H_
