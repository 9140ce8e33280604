#include "vt/zcore_vt_request_client.h"

#include <json/json.h>

#include <utility>

#include "net/http/mrl_http_client.h"
#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "rtc_base/time_utils.h"
#include "vt/zcore_vt_log_text.h"

namespace zelk {
namespace {

constexpr int kNoAnswerCode = 500;  // what the HTTP front ends give for no status
// Every task of a client carries this id: dropping the tasks of one id never
// waits for the one running, which may be blocked in an HTTP exchange.
constexpr uint32_t kTaskId = 1;

std::string Quoted(const std::string& text) { return Json::valueToQuotedString(text.c_str()); }

}  // namespace

ZcoreVTRequestClient::ZcoreVTRequestClient(const std::string& client_id,
                                           const ZcoreVTRequestParams& params,
                                           ZcoreVTRequestObserver* observer)
    : client_id_(client_id), params_(params), observer_(observer) {
  thread_ = rtc::Thread::Create();
  thread_->SetName(kThreadName, nullptr);
  thread_->Start();
  invoker_ = std::make_unique<MrlInvokerHelper>(thread_.get(), "ZcoreVTRequestClient");
}

ZcoreVTRequestClient::~ZcoreVTRequestClient() {
  Close();
  thread_->Stop();
  invoker_.reset();
  thread_.reset();
}

template <class Task>
void ZcoreVTRequestClient::Post(Task&& task) {
  invoker_->AsyncInvokeDelayed(RTC_FROM_HERE, std::forward<Task>(task), 0, kTaskId);
}

void ZcoreVTRequestClient::RequestVT() {
  {
    webrtc::MutexLock lock(&lock_);
    closed_ = false;
  }
  Post([this] { RequestVTInternal(client_ip_); });
}

void ZcoreVTRequestClient::Close() {
  {
    webrtc::MutexLock lock(&lock_);
    closed_ = true;
  }
  invoker_->Clear(kTaskId);
}

bool ZcoreVTRequestClient::busy() const {
  webrtc::MutexLock lock(&lock_);
  return busy_;
}

template <class Exchange>
bool ZcoreVTRequestClient::RunExchange(Exchange&& exchange) {
  {
    webrtc::MutexLock lock(&lock_);
    if (closed_) return false;
    busy_ = true;
  }
  exchange();
  webrtc::MutexLock lock(&lock_);
  busy_ = false;
  return true;
}

std::string ZcoreVTRequestClient::BuildBody(const std::string& client_ip) const {
  // Written by hand: the service reads the members in this order.
  std::string body = "{\"sig\":" + Quoted(params_.sig) + ",\"app_id\":" + Quoted(params_.app_id) +
                     ",\"room_id\":" + Quoted(params_.room_id) +
                     ",\"user_id\":" + Quoted(params_.user_id) +
                     ",\"comments\":" + Quoted(params_.comments) +
                     ",\"version\":" + Quoted(params_.version) +
                     ",\"device_id\":" + Quoted(params_.device_id) +
                     ",\"platform\":" + Quoted(params_.platform);
  if (!client_ip.empty()) body += ",\"client_ip\":" + Quoted(client_ip);
  return body + "}";
}

void ZcoreVTRequestClient::RequestVTInternal(const std::string& client_ip) {
  RTC_DCHECK(thread_->IsCurrent());
  const std::string body = BuildBody(client_ip);
  const std::string url = (url_toggle_ == 0 ? params_.api_url : params_.backup_api_url) + kPath;
  ZLOG(LS_INFO) << "send vt request, param: " << VTTextForLog(body)
                << ", url: " << VTTextForLog(url);
  std::string answer;
  MrlError result;
  result.code = kNoAnswerCode;
  const bool sent = RunExchange([&] {
    MrlHttpClient::RequestPost(kTimeoutMs, url, body,
                               [&](const std::string& text, const MrlError& error) {
                                 answer = text;
                                 result = error;
                               });
  });
  if (!sent || closed_) {
    ZLOG(LS_WARNING) << "already close, ignore";
    return;
  }
  // Handled as a task of its own: a Close meanwhile drops it.
  Post([this, answer = std::move(answer), result] { OnGetVTResult(answer, result); });
}

void ZcoreVTRequestClient::OnGetVTResult(const std::string& answer, const MrlError& result) {
  if (!thread_->IsCurrent()) {
    Post([this, answer, result] { OnGetVTResult(answer, result); });
    return;
  }
  if (closed_) {
    ZLOG(LS_WARNING) << "already close, ignore";
    return;
  }
  if (result.code != 0) {
    if (retry_count_ < kMaxRetries) {
      ++retry_count_;
      url_toggle_ ^= 1;
      ZLOG(LS_WARNING) << "vt request failed, code: " << result.code << ", retry "
                       << retry_count_;
      RequestVTInternal(client_ip_);
      return;
    }
    if (!held_answer_.empty()) {
      // The re-send with the looked-up address never got through; the answer
      // that asked for it is still a whole answer.
      ZLOG(LS_WARNING) << "vt re-send failed, code: " << result.code
                       << ", using the first answer";
      HandleAnswer(held_answer_);
      return;
    }
    ReportFailure(result.code, result.message);
    return;
  }
  HandleAnswer(answer);
}

void ZcoreVTRequestClient::HandleAnswer(const std::string& answer) {
  ZLOG(LS_INFO) << "OnGetVTResult, response: [" << VTTextForLog(answer) << "]";
  ZcoreVTAnswer parsed;
  ParseVTAnswer(answer, params_, &parsed);
  if (parsed.has_services) {
    ip_found_ = false;
    // The service may say its view of our address is wrong on every answer:
    // one lookup and one re-send per request, then the answer stands.
    if (parsed.ip_inaccurate && !resent_) {
      std::string ip;
      if (LookUpClientIp(parsed.ip_url, &ip)) {
        client_ip_ = ip;
        ip_found_ = true;
      }
    }
    if (ip_found_) {
      resent_ = true;
      held_answer_ = answer;
      RequestVTInternal(client_ip_);
      return;
    }
    // An address the service calls inaccurate gives way to the looked-up one.
    if (!client_ip_.empty() && (parsed.ip_inaccurate || parsed.result.client_ip.empty())) {
      parsed.result.client_ip = client_ip_;
    }
    if (parsed.has_timestamp) SetServerTimeOffset(parsed.timestamp_ms - rtc::TimeUTCMillis());
  }
  if (parsed.code != kVTAnswerOk) {
    ReportFailure(parsed.code, parsed.message);
    return;
  }
  ZLOG(LS_INFO) << "payload: [" << parsed.payload << "]";
  ReportSuccess(answer, parsed.result);
}

bool ZcoreVTRequestClient::LookUpClientIp(const std::string& ip_url, std::string* ip) {
  std::string answer;
  MrlError result;
  result.code = kNoAnswerCode;
  const bool sent = RunExchange([&] {
    MrlHttpClient::RequestGet(kTimeoutMs, ip_url,
                              [&](const std::string& text, const MrlError& error) {
                                answer = text;
                                result = error;
                              });
  });
  if (!sent || result.code != 0) return false;
  bool not_json = false;
  if (ParseClientIpAnswer(answer, ip, &not_json)) return true;
  if (not_json) ZLOG(LS_WARNING) << "requesst client IP error";
  return false;
}

void ZcoreVTRequestClient::ReportFailure(int32_t code, const std::string& message) {
  ZLOG(LS_WARNING) << "vt request failed, code: " << code
                   << ", message: " << VTTextForLog(message);
  webrtc::MutexLock lock(&lock_);
  if (closed_) return;
  if (!observer_) {
    ZLOG(LS_WARNING) << "callback_ is nullptr";
    return;
  }
  observer_->OnVTResultFailed(client_id_, code, message);
}

void ZcoreVTRequestClient::ReportSuccess(const std::string& answer, const ZcoreVTResult& result) {
  webrtc::MutexLock lock(&lock_);
  if (closed_) return;
  if (!observer_) {
    ZLOG(LS_WARNING) << "callback_ is nullptr";
    return;
  }
  observer_->OnVTResultSucceed(client_id_, answer, result);
}

}  // namespace zelk
