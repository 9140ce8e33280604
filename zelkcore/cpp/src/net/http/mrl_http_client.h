#ifndef NET_HTTP_MRL_HTTP_CLIENT_H_
#define NET_HTTP_MRL_HTTP_CLIENT_H_

// The engine's blocking GET and POST: each runs on the one process-wide
// "HttpRequest" thread and blocks the caller until the result callback has
// run there. Success is reported with code 0, a failure with the response
// status (500 when no status line came: time-out, no connection, TLS).

#include <functional>
#include <map>
#include <string>

#include "net/http/mrl_http_types.h"

namespace rtc {
class Thread;
}

namespace zelk {

class MrlHttpClient {
 public:
  static constexpr const char* kUserAgent = "Mozilla/5.0";
  static constexpr const char* kThreadName = "HttpRequest";

  static void RequestGet(int timeout_ms, const std::string& url, const MrlHttpCallback& callback);
  static void RequestGet(int timeout_ms, const std::string& url, const std::string& body,
                         const MrlHttpHeaders& headers, const MrlHttpCallback& callback);
  static void RequestPost(int timeout_ms, const std::string& url, const std::string& body,
                          const MrlHttpCallback& callback);
  static void RequestPost(int timeout_ms, const std::string& url, const std::string& body,
                          const MrlHttpHeaders& headers, const MrlHttpCallback& callback);

  // The shared thread, created and started on first use.
  static rtc::Thread* GetHttpRequestThread();
  // Stops and deletes the shared thread; a later request makes a new one.
  // A request already queued or running is finished (or released unrun,
  // then answered with code 500) first.
  static void ReleaseHttpRequestThread();

  // Run on the request thread; public for the blocking invoke.
  static void RequestGetInterval(int timeout_ms, const std::string& url,
                                 const std::string& body, const MrlHttpHeaders& headers,
                                 const MrlHttpCallback& callback);
  static void RequestPostInterval(int timeout_ms, const std::string& url,
                                  const std::string& body, const MrlHttpHeaders& headers,
                                  const MrlHttpCallback& callback);
};

}  // namespace zelk

#endif  // NET_HTTP_MRL_HTTP_CLIENT_H_
