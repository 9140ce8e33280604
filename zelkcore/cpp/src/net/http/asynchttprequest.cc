#include "net/http/asynchttprequest.h"

#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace zelk {

AsyncHttpRequest::AsyncHttpRequest(const std::string& user_agent)
    : owner_(rtc::Thread::Current()),
      factory_(std::make_unique<SslSocketFactory>(owner_ ? owner_->socketserver() : nullptr,
                                                  user_agent)),
      pool_(std::make_unique<SocketPool>(factory_.get())),
      client_(user_agent, pool_.get()) {
  client_.set_ssl_factory(factory_.get());
  client_.SignalHttpClientComplete.connect(this, &AsyncHttpRequest::OnComplete);
}

AsyncHttpRequest::~AsyncHttpRequest() {
  if (owner_) owner_->Clear(this);
  client_.SignalHttpClientComplete.disconnect(this);
  client_.set_pool(nullptr);
  client_.set_ssl_factory(nullptr);
}

void AsyncHttpRequest::OnWorkStart() {
  if (start_delay_ <= 0) {
    LaunchRequest();
  } else {
    owner_->PostDelayed(rtc::Location("OnWorkStart", __FILE__, __LINE__), start_delay_, this,
                        MSG_LAUNCH);
  }
}

void AsyncHttpRequest::LaunchRequest() {
  factory_->SetProxy(proxy_);
  if (secure_) factory_->SetSslHostname(host_);
  client_.set_server(rtc::SocketAddress(host_, port_));
  client_.set_pacing(pacing_ms_);
  RTC_LOG(LS_INFO) << "HttpRequest start: " << host_ << client_.request().path;
  owner_->PostDelayed(rtc::Location("LaunchRequest", __FILE__, __LINE__), timeout_, this,
                      MSG_TIMEOUT);
  client_.start();
}

void AsyncHttpRequest::DoWork() {
  // The exchange runs on the starting thread; this one only keeps the
  // work open until the exchange ends.
  worker()->ProcessMessages(rtc::Thread::kForever);
}

void AsyncHttpRequest::OnWorkStop() { RTC_LOG(LS_INFO) << "HttpRequest cancelled"; }

void AsyncHttpRequest::OnMessage(rtc::Message* message) {
  switch (message->message_id) {
    case MSG_TIMEOUT:
      RTC_LOG(LS_INFO) << "HttpRequest timed out";
      client_.SignalHttpClientComplete.disconnect(this);
      client_.reset();
      client_.SignalHttpClientComplete.connect(this, &AsyncHttpRequest::OnComplete);
      worker()->Quit();
      break;
    case MSG_LAUNCH:
      LaunchRequest();
      break;
    case MSG_QUIT_WORKER:
      worker()->Quit();
      break;
    default:
      SignalThread::OnMessage(message);
      break;
  }
}

void AsyncHttpRequest::OnComplete(HttpClient* /*client*/, HttpErrorKind error) {
  owner_->Clear(this, MSG_TIMEOUT);
  error_ = error;
  if (error == HE_NONE) {
    RTC_LOG(LS_INFO) << "HttpRequest completed successfully";
    std::string location;
    if (client_.response().FindHeader(HH_LOCATION, &location)) response_redirect_ = location;
  } else {
    RTC_LOG(LS_INFO) << "HttpRequest completed with error: " << error;
  }
  // An exchange refused at once ends inside OnWorkStart, before the worker
  // runs; starting it would forget an early quit. Quit from the queue.
  owner_->Post(rtc::Location("OnComplete", __FILE__, __LINE__), this, MSG_QUIT_WORKER);
}

}  // namespace zelk
