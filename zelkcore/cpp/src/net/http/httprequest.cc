#include "net/http/httprequest.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "net/http/socketpool.h"
#include "rtc_base/logging.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

// Deadlines of the blocking requests now running on this thread, outermost
// first. A request dispatched inside another's wait may not outlive the
// outer one's deadline, or the outer call would overrun its own time-out.
thread_local std::vector<int64_t> t_deadlines;

}  // namespace

class HttpRequest::Monitor : public sigslot::has_slots<> {
 public:
  explicit Monitor(rtc::SocketServer* ss) : ss_(ss) {}
  void OnComplete(HttpClient* /*client*/, HttpErrorKind error) {
    complete_ = true;
    error_ = error;
    ss_->WakeUp();
  }
  bool complete() const { return complete_; }
  HttpErrorKind error() const { return error_; }

 private:
  rtc::SocketServer* const ss_;
  bool complete_ = false;
  HttpErrorKind error_ = HE_DEFAULT;
};

HttpRequest::HttpRequest(const std::string& user_agent)
    : agent_(user_agent), client_(user_agent, nullptr) {}

HttpRequest::~HttpRequest() = default;

void HttpRequest::Send() {
  error_ = HE_NONE;
  timed_out_ = false;
  response_redirect_.clear();

  auto ss = std::make_unique<rtc::PhysicalSocketServer>();
  auto factory = std::make_unique<SslSocketFactory>(ss.get(), agent_);
  factory->SetProxy(proxy_);
  if (secure_) factory->SetSslHostname(host_);
  auto pool = std::make_unique<SocketPool>(factory.get());
  client_.set_pool(pool.get());
  client_.set_ssl_factory(factory.get());
  client_.set_redirect_action(REDIRECT_ALWAYS);
  client_.set_server(rtc::SocketAddress(host_, port_));
  RTC_LOG(LS_INFO) << "HttpRequest start: " << host_ << client_.request().path;

  Monitor monitor(ss.get());
  client_.SignalHttpClientComplete.connect(&monitor, &Monitor::OnComplete);

  int64_t start = rtc::TimeMillis();
  int64_t deadline = start + std::max(timeout_, 0);
  if (!t_deadlines.empty()) deadline = std::min(deadline, t_deadlines.back());
  t_deadlines.push_back(deadline);

  client_.start();
  rtc::Thread* current = rtc::Thread::Current();
  while (!monitor.complete()) {
    if (rtc::TimeMillis() >= deadline) {
      // Socket events that arrived while a nested request held this thread
      // are still waiting: take them before calling it a time-out.
      ss->Wait(0, true);
      break;
    }
    if (current) current->ProcessMessages(0);
    if (monitor.complete()) break;
    ss->Wait(1, true);
  }
  t_deadlines.pop_back();

  if (!monitor.complete()) {
    RTC_LOG(LS_INFO) << "HttpRequest request timed out";
    timed_out_ = true;
    client_.reset();
    client_.set_pool(nullptr);
  } else if (monitor.error() != HE_NONE) {
    error_ = monitor.error();
    RTC_LOG(LS_INFO) << "HttpRequest request error: " << error_;
  } else {
    std::string location;
    if (client_.response().FindHeader(HH_LOCATION, &location)) response_redirect_ = location;
  }

  client_.SignalHttpClientComplete.disconnect(&monitor);
  client_.set_pool(nullptr);
  client_.set_ssl_factory(nullptr);
  pool.reset();
  factory.reset();
  ss.reset();
}

}  // namespace zelk
