#include "net/http/mrl_async_http_request.h"

#include <memory>

#include "net/base/memory_stream.h"
#include "net/base/string_stream.h"
#include "net/http/asynchttprequest.h"
#include "net/protocol/websocket/url.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace zelk {
namespace {

constexpr const char* kUserAgent = "Mozilla/5.0";
constexpr const char* kFailed = "http requset failed: ";

}  // namespace

MrlAsyncHttpRequest::MrlAsyncHttpRequest() : owner_(rtc::Thread::Current()) {}

MrlAsyncHttpRequest::~MrlAsyncHttpRequest() { Stop(); }

int MrlAsyncHttpRequest::Get(const std::string& url, const std::string& body,
                             const MrlHttpHeaders& headers, int timeout_ms,
                             const MrlHttpCallback& callback) {
  return Start(kGet, url, body, headers, timeout_ms, callback);
}

int MrlAsyncHttpRequest::Post(const std::string& url, const std::string& body,
                              const MrlHttpHeaders& headers, int timeout_ms,
                              const MrlHttpCallback& callback) {
  return Start(kPost, url, body, headers, timeout_ms, callback);
}

int MrlAsyncHttpRequest::Start(Method method, const std::string& url, const std::string& body,
                               const MrlHttpHeaders& headers, int timeout_ms,
                               const MrlHttpCallback& callback) {
  if (!worker_.empty()) {
    // Refused: the callback will not come, so the caller must not wait.
    RTC_LOG(LS_WARNING) << "already run";
    return -1;
  }
  url_ = url;
  body_ = body;
  headers_ = headers;
  timeout_ms_ = timeout_ms;
  method_ = method;
  callback_ = callback;
  started_.Reset();
  ended_.Reset();
  worker_ = rtc::PlatformThread::SpawnJoinable([this] { CreateAsyncHttpRequest(); },
                                               kThreadName);
  started_.Wait(rtc::Event::kForever);
  return 0;
}

void MrlAsyncHttpRequest::CreateAsyncHttpRequest() {
  std::unique_ptr<rtc::Thread> thread = rtc::Thread::CreateWithSocketServer();
  thread->WrapCurrent();
  {
    webrtc::MutexLock lock(&mutex_);
    worker_thread_ = thread.get();
  }

  WebSocketUrl url(url_);
  int timeout = EffectiveTimeout(timeout_ms_);
  RTC_LOG(LS_VERBOSE) << "url: " << url_ << ", host: " << url.host() << ", port: " << url.port();
  if (!url.valid() || url.host().empty()) {
    RTC_LOG(LS_ERROR) << "bad url: " << url_;
    PostResult(500, "", std::string());
  } else {
    request_ = new AsyncHttpRequest(kUserAgent);
    request_->set_host(url.host());
    request_->set_port(url.port());
    request_->set_timeout(timeout);
    if (url.secure()) request_->set_secure(true);
    HttpRequestMessage& request = request_->request();
    request.method = method_ == kPost ? HM_POST : HM_GET;
    request.path = url.FullPath();
    if (!body_.empty()) {
      request.SetContent("application/json", std::make_unique<StringStream>(body_));
    }
    for (const auto& header : headers_) request.AddHeader(header.first, header.second, true);
    request_->response().SetDocument(std::make_unique<MemoryStream>());
    request_->SignalWorkDone.connect(this, &MrlAsyncHttpRequest::OnSignalHttpWorkDone);
    AsyncHttpRequest* started = request_;
    started->Start();
    started->Release();
  }

  // The caller goes on as soon as the request is under way: it is the
  // engine thread, which must not wait on the server.
  started_.Set();
  thread->ProcessMessages(rtc::Thread::kForever);

  if (request_) {
    // Stopped before the answer: no result is delivered.
    request_->SignalWorkDone.disconnect(this);
    request_->Destroy(true);
    request_ = nullptr;
  }
  {
    webrtc::MutexLock lock(&mutex_);
    worker_thread_ = nullptr;
  }
  thread->UnwrapCurrent();
  thread.reset();
  ended_.Set();
}

void MrlAsyncHttpRequest::OnSignalHttpWorkDone(SignalThread* /*thread*/) {
  AsyncHttpRequest* request = request_;
  request_ = nullptr;  // a released request deletes itself after this signal
  const HttpResponseMessage& response = request->response();
  std::string body;
  if (response.status == 200) {
    auto* document = static_cast<MemoryStream*>(response.document());
    if (document) body = document->ToString();
  }
  PostResult(response.status, response.reason, body);
}

void MrlAsyncHttpRequest::PostResult(uint32_t status, const std::string& reason,
                                     const std::string& body) {
  std::string message = kFailed + reason;
  invoker_.AsyncInvoke<void>(
      rtc::Location("OnSignalHttpWorkDone", __FILE__, __LINE__), owner_,
      [this, status, message, body] {
        MrlError error;
        error.code = static_cast<int32_t>(status);
        if (status == 200) {
          // Only the size: answers may carry tokens.
          RTC_LOG(LS_VERBOSE) << "resp:" << body.size() << " bytes";
        } else {
          RTC_LOG(LS_VERBOSE) << "scode:" << status << " message:" << message;
          error.message = message;
        }
        QuitWorkerThread();
        RunMrlHttpCallback(callback_, status == 200 ? body : std::string(), error);
      });
}

void MrlAsyncHttpRequest::QuitWorkerThread() {
  webrtc::MutexLock lock(&mutex_);
  if (worker_thread_) worker_thread_->Quit();
  worker_thread_ = nullptr;
}

void MrlAsyncHttpRequest::Stop() {
  if (worker_.empty()) return;
  bool wait_for_end = false;
  {
    webrtc::MutexLock lock(&mutex_);
    if (worker_thread_) {
      worker_thread_->Quit();
      worker_thread_ = nullptr;
      wait_for_end = true;
    }
  }
  if (wait_for_end) ended_.Wait(rtc::Event::kForever);
  worker_.Finalize();
  // Results posted but not yet delivered belong to the stopped request.
  invoker_.Clear();
}

}  // namespace zelk
