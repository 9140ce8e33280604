#include "sdk/sdk_base/mrl_error_reporter.h"

#include <algorithm>

#include "net/http/mrl_http_client.h"
#include "net/protocol/websocket/url.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace zelk {

MrlErrorReporter::MrlErrorReporter() = default;

MrlErrorReporter::~MrlErrorReporter() { Destroy(); }

bool MrlErrorReporter::IsPermanentRefusal(int code) {
  // 408 (the server timed out) and 429 (too many requests) pass with time.
  return code >= 400 && code <= 499 && code != 408 && code != 429;
}

void MrlErrorReporter::Init(const std::string& url, const MrlDeviceInfo& device_info) {
  {
    webrtc::MutexLock lock(&mutex_);
    url_ = url;
    device_info_ = device_info;
  }
  if (!stopped_.load()) return;
  stop_.Reset();
  stopped_.store(false);
  thread_ = rtc::PlatformThread::SpawnJoinable([this] { DoReportError(); }, kThreadName);
  RTC_LOG(LS_INFO) << "MrlErrorReporter Init, url: " << url;
}

void MrlErrorReporter::SetDeviceMetricsProvider(ZELKCoreDeviceMetricsProvider* provider) {
  webrtc::MutexLock lock(&mutex_);
  provider_ = provider;
}

std::string MrlErrorReporter::BuildReportUrl(const std::string& appid, const std::string& rid,
                                             const std::string& uid, int err_code,
                                             const std::string& msg, const std::string& ext) {
  webrtc::MutexLock lock(&mutex_);
  std::string network = provider_ ? provider_->GetNetworkType() : std::string("unknown");
  std::string url = url_;
  url += "?appid=" + UrlEncode(appid);
  url += "&rid=" + UrlEncode(rid);
  url += "&uid=" + UrlEncode(uid);
  url += "&rtc_type=0&sdk_ver=" + UrlEncode(device_info_.version);
  url += "&os=" + UrlEncode(device_info_.platform);
  url += "&err_code=" + std::to_string(err_code);
  url += "&network_type=" + UrlEncode(network);
  url += "&device=" + UrlEncode(device_info_.device);
  if (!msg.empty()) url += "&msg=" + UrlEncode(msg);
  if (!ext.empty()) url += "&ext=" + UrlEncode(ext);
  return url;
}

void MrlErrorReporter::ReportError(const std::string& appid, const std::string& rid,
                                   const std::string& uid, int err_code, const std::string& msg,
                                   const std::string& ext) {
  if (stopped_.load()) return;
  std::string url = BuildReportUrl(appid, rid, uid, err_code, msg, ext);
  {
    webrtc::MutexLock lock(&mutex_);
    if (pending_.size() >= kMaxPendingReports) {
      dropped_.fetch_add(1);
      RTC_LOG(LS_WARNING) << "error report queue full, report dropped, code " << err_code;
      return;
    }
    pending_.push_back(std::move(url));
  }
  wake_.Set();
}

void MrlErrorReporter::Destroy() {
  stopped_.store(true);
  stop_.Set();
  if (!thread_.empty()) {
    wake_.Set();
    thread_.Finalize();
  }
  {
    webrtc::MutexLock lock(&mutex_);
    pending_.clear();
  }
  working_.clear();
  RTC_LOG(LS_INFO) << "MrlErrorReporter Destroy";
}

void MrlErrorReporter::DoReportError() {
  RTC_LOG(LS_INFO) << "error report thread start";
  while (!stopped_.load()) {
    wake_.Wait(rtc::Event::kForever, rtc::Event::kForever);
    if (stopped_.load()) break;
    {
      webrtc::MutexLock lock(&mutex_);
      working_.clear();
      working_.swap(pending_);
    }
    while (!stopped_.load() && !working_.empty()) {
      int code = -1;
      MrlHttpClient::RequestGet(kRequestTimeoutMs, working_.front(),
                                [&code](const std::string& /*body*/, const MrlError& error) {
                                  code = error.code;
                                });
      // The pause counts from the failure, before the result is published.
      const int64_t failed_at = rtc::TimeMillis();
      last_result_.store(code);
      if (code == 0) {
        working_.pop_front();
        continue;
      }
      if (IsPermanentRefusal(code)) {
        // Sending it again would fail the same way, and every later report
        // would wait behind it.
        RTC_LOG(LS_WARNING) << "error report refused with " << code << ", dropped";
        dropped_.fetch_add(1);
        working_.pop_front();
        continue;
      }
      const int64_t resend_at = failed_at + kRetrySteps * kRetryStepMs;
      for (int64_t now = rtc::TimeMillis(); now < resend_at && !stopped_.load();
           now = rtc::TimeMillis()) {
        stop_.Wait(static_cast<int>(std::min<int64_t>(kRetryStepMs, resend_at - now)),
                   rtc::Event::kForever);
      }
    }
  }
  RTC_LOG(LS_INFO) << "error report thread end";
}

}  // namespace zelk
