#include "net/http/mrl_http_client.h"

#include <memory>

#include "net/base/memory_stream.h"
#include "net/base/string_stream.h"
#include "net/http/httprequest.h"
#include "net/protocol/websocket/url.h"
#include "rtc_base/logging.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"

namespace zelk {
namespace {

// Never destroyed: a request or a release may come at any time, even
// during process exit, and must always find a live lock.
webrtc::Mutex& ThreadLock() {
  static webrtc::Mutex* const lock = new webrtc::Mutex();
  return *lock;
}

// Guarded by ThreadLock(). Callers hold their own reference while they
// invoke, so a release meanwhile stops the thread but never frees it
// under them.
std::shared_ptr<rtc::Thread>& SharedThread() {
  static auto* const thread = new std::shared_ptr<rtc::Thread>();
  return *thread;
}

std::shared_ptr<rtc::Thread> AcquireThread() {
  webrtc::MutexLock lock(&ThreadLock());
  std::shared_ptr<rtc::Thread>& thread = SharedThread();
  if (!thread) thread = std::shared_ptr<rtc::Thread>(rtc::Thread::CreateWithSocketServer());
  if (thread->name() != MrlHttpClient::kThreadName) {
    thread->SetName(MrlHttpClient::kThreadName, nullptr);
    thread->Start();
  }
  return thread;
}

// Stops the shared thread at process exit, as a release would.
struct ReleaseAtExit {
  ~ReleaseAtExit() { MrlHttpClient::ReleaseHttpRequestThread(); }
} g_release_at_exit;

const char kFailedWithSpace[] = "http requset failed: ";
const char kFailedNoSpace[] = "http requset failed:";

// Runs one request of either method; `post` selects the POST rules.
void RunRequest(bool post, int timeout_ms, const std::string& url, const std::string& body,
                const MrlHttpHeaders& headers, const MrlHttpCallback& callback) {
  const char* failed = post ? kFailedNoSpace : kFailedWithSpace;
  HttpRequest request(MrlHttpClient::kUserAgent);
  WebSocketUrl parsed(url);
  request.set_host(parsed.host());
  request.set_port(parsed.port());
  request.set_timeout(timeout_ms);
  RTC_LOG(LS_VERBOSE) << "url: " << url << ", host: " << parsed.host()
                      << ", port: " << parsed.port();
  if (parsed.secure()) request.set_secure(true);
  request.request().path = parsed.FullPath();
  request.request().method = post ? HM_POST : HM_GET;

  bool headers_ok = true;
  if (post) {
    request.request().AddHeader("Accept", "*/*", true);
    request.request().AddHeader("Connection", "Keep-Alive", true);
    request.request().AddHeader("Content-Disposition", "attachment", true);
  } else if (!body.empty()) {
    request.request().SetContent("application/json", std::make_unique<StringStream>(body));
  }
  for (const auto& header : headers) {
    if (!request.request().AddHeader(header.first, header.second, true)) headers_ok = false;
  }
  if (post) {
    // Always, also for an empty body: a caller's Content-Type is replaced.
    request.request().SetContent("application/json", std::make_unique<StringStream>(body));
  }
  request.response().SetDocument(std::make_unique<MemoryStream>());

  if (!parsed.valid() || parsed.host().empty() || !headers_ok) {
    RTC_LOG(LS_ERROR) << "refusing request, bad url or header: " << url;
    MrlError error;
    error.message = failed;
    error.code = 500;
    RunMrlHttpCallback(callback, std::string(), error);
    return;
  }

  request.Send();

  const HttpResponseMessage& response = request.response();
  if (response.status == 200) {
    auto* document = static_cast<MemoryStream*>(response.document());
    std::string data = document ? document->ToString() : std::string();
    // Only the size: answers carry access tokens and server settings.
    RTC_LOG(LS_VERBOSE) << (post ? "response data:" : "response data: ") << data.size()
                        << " bytes";
    MrlError error;
    error.code = 0;
    RunMrlHttpCallback(callback, data, error);
    return;
  }
  if (post) {
    RTC_LOG(LS_ERROR) << "request code:" << response.status << " message :" << response.reason
                      << " url:" << url;
  } else {
    RTC_LOG(LS_ERROR) << "url: " << url << ", request code:" << response.status
                      << " message :" << response.reason;
  }
  MrlError error;
  error.message = failed + response.reason;
  error.code = static_cast<int32_t>(response.status);
  RunMrlHttpCallback(callback, std::string(), error);
}

// True while a request runs on this thread: the request thread itself.
thread_local bool t_running_request = false;

void InvokeOnRequestThread(const rtc::Location& location, bool post, int timeout_ms,
                           const std::string& url, const std::string& body,
                           const MrlHttpHeaders& headers, const MrlHttpCallback& callback) {
  bool ran = false;
  auto task = [&] {
    ran = true;
    bool outer = t_running_request;
    t_running_request = true;
    if (post) {
      MrlHttpClient::RequestPostInterval(timeout_ms, url, body, headers, callback);
    } else {
      MrlHttpClient::RequestGetInterval(timeout_ms, url, body, headers, callback);
    }
    t_running_request = outer;
  };
  if (t_running_request) {
    // A request made from a callback: run it here, without the lock, which a
    // release may hold while it waits for this very thread to finish.
    task();
    return;
  }
  std::shared_ptr<rtc::Thread> thread = AcquireThread();
  if (thread->IsCurrent()) {
    task();
  } else {
    thread->Invoke<void>(location, task);
  }
  if (!ran) {
    // The thread was released before it reached us; answer all the same,
    // so that no caller waits for a callback that never comes.
    MrlError error;
    error.message = post ? kFailedNoSpace : kFailedWithSpace;
    error.code = 500;
    RunMrlHttpCallback(callback, std::string(), error);
  }
}

}  // namespace

void RunMrlHttpCallback(const MrlHttpCallback& callback, const std::string& body,
                        const MrlError& error) {
  if (!callback) {
    RTC_LOG(LS_ERROR) << "http result dropped: the callback is empty";
    return;
  }
  callback(body, error);
}

void MrlHttpClient::RequestGet(int timeout_ms, const std::string& url,
                               const MrlHttpCallback& callback) {
  RequestGet(timeout_ms, url, std::string(), MrlHttpHeaders(), callback);
}

void MrlHttpClient::RequestGet(int timeout_ms, const std::string& url, const std::string& body,
                               const MrlHttpHeaders& headers, const MrlHttpCallback& callback) {
  InvokeOnRequestThread(rtc::Location("RequestGet", __FILE__, __LINE__), false, timeout_ms, url,
                        body, headers, callback);
}

void MrlHttpClient::RequestPost(int timeout_ms, const std::string& url, const std::string& body,
                                const MrlHttpCallback& callback) {
  RequestPost(timeout_ms, url, body, MrlHttpHeaders(), callback);
}

void MrlHttpClient::RequestPost(int timeout_ms, const std::string& url, const std::string& body,
                                const MrlHttpHeaders& headers, const MrlHttpCallback& callback) {
  InvokeOnRequestThread(rtc::Location("RequestPost", __FILE__, __LINE__), true, timeout_ms, url,
                        body, headers, callback);
}

rtc::Thread* MrlHttpClient::GetHttpRequestThread() { return AcquireThread().get(); }

void MrlHttpClient::ReleaseHttpRequestThread() {
  std::shared_ptr<rtc::Thread> thread;
  {
    webrtc::MutexLock lock(&ThreadLock());
    thread.swap(SharedThread());
    if (!thread) return;
    if (thread->IsCurrent()) {
      // Joining ourselves would never end: only tell the loop to stop.
      RTC_LOG(LS_ERROR) << "ReleaseHttpRequestThread called on the request thread";
      thread->Quit();
      // A thread cannot delete itself: keep it for the rest of the process.
      static auto* const parked = new std::shared_ptr<rtc::Thread>();
      *parked = std::move(thread);
      return;
    }
    // Stopped under the lock: no new request can pick this thread up, and a
    // caller still holding it sees its invoke released.
    thread->Stop();
  }
}

void MrlHttpClient::RequestGetInterval(int timeout_ms, const std::string& url,
                                       const std::string& body, const MrlHttpHeaders& headers,
                                       const MrlHttpCallback& callback) {
  RunRequest(false, timeout_ms, url, body, headers, callback);
}

void MrlHttpClient::RequestPostInterval(int timeout_ms, const std::string& url,
                                        const std::string& body, const MrlHttpHeaders& headers,
                                        const MrlHttpCallback& callback) {
  RunRequest(true, timeout_ms, url, body, headers, callback);
}

}  // namespace zelk
