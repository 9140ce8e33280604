#ifndef NET_HTTP_MRL_ASYNC_HTTP_REQUEST_H_
#define NET_HTTP_MRL_ASYNC_HTTP_REQUEST_H_

// One GET or POST at a time on a worker thread of its own
// ("DoHttpParamRequestThread"); the result callback runs on the thread that
// created the object, which must process posted messages. Success is
// reported with code 200, a failure with the response status (500 when no
// status line came). Call Stop after a result before the next request.

#include <string>

#include "net/http/mrl_http_types.h"
#include "rtc_base/async_invoker.h"
#include "rtc_base/event.h"
#include "rtc_base/platform_thread.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace rtc {
class Thread;
}

namespace zelk {

class AsyncHttpRequest;
class SignalThread;

class MrlAsyncHttpRequest : public sigslot::has_slots<> {
 public:
  static constexpr int kDefaultTimeoutMs = 8000;
  static constexpr const char* kThreadName = "DoHttpParamRequestThread";

  MrlAsyncHttpRequest();
  ~MrlAsyncHttpRequest() override;

  // 0 when the request started; -1, without calling the callback, while an
  // earlier request has not been stopped.
  int Get(const std::string& url, const std::string& body, const MrlHttpHeaders& headers,
          int timeout_ms, const MrlHttpCallback& callback);
  int Post(const std::string& url, const std::string& body, const MrlHttpHeaders& headers,
           int timeout_ms, const MrlHttpCallback& callback);
  // Cancels a running request (its callback is then never called) and
  // frees the worker, so that a new request may start.
  void Stop();

  // The time-out a request runs with: values below 1 mean the default.
  static int EffectiveTimeout(int timeout_ms) {
    return timeout_ms < 1 ? kDefaultTimeoutMs : timeout_ms;
  }

 private:
  enum Method { kGet = 0, kPost = 1 };

  int Start(Method method, const std::string& url, const std::string& body,
            const MrlHttpHeaders& headers, int timeout_ms, const MrlHttpCallback& callback);
  void CreateAsyncHttpRequest();
  void OnSignalHttpWorkDone(SignalThread* thread);
  void PostResult(uint32_t status, const std::string& reason, const std::string& body);
  void QuitWorkerThread();

  rtc::Thread* const owner_;
  rtc::AsyncInvoker invoker_;
  rtc::PlatformThread worker_;
  webrtc::Mutex mutex_;
  rtc::Thread* worker_thread_ = nullptr;  // guarded by mutex_
  AsyncHttpRequest* request_ = nullptr;   // worker only
  rtc::Event started_;
  rtc::Event ended_;

  std::string url_;
  std::string body_;
  MrlHttpHeaders headers_;
  int timeout_ms_ = kDefaultTimeoutMs;
  Method method_ = kGet;
  MrlHttpCallback callback_;
};

}  // namespace zelk

#endif  // NET_HTTP_MRL_ASYNC_HTTP_REQUEST_H_
