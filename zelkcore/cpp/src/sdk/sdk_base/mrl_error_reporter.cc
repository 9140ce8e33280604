#include "sdk/sdk_base/mrl_error_reporter.h"

#include <chrono>

#include "net/http/mrl_http_client.h"
#include "net/protocol/websocket/url.h"
#include "rtc_base/clock_waiters.h"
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
  {
    // Under the pause's lock, so that a pause about to wait sees it.
    std::lock_guard<std::mutex> lock(pause_mu_);
    stopped_.store(true);
  }
  pause_cv_.notify_all();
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

void MrlErrorReporter::PauseUntil(int64_t deadline_ms) {
  // An absolute deadline, looked at again whenever the clock (a test's fake
  // one included) moves: a wait of a relative length would start late when
  // the clock moved just before it.
  rtc::RegisterClockWaiter(&pause_mu_, &pause_cv_);
  {
    std::unique_lock<std::mutex> lock(pause_mu_);
    while (!stopped_.load()) {
      const int64_t left_ms = deadline_ms - rtc::TimeMillis();
      if (left_ms <= 0) break;
      if (rtc::GetClockForTesting()) {
        rtc::NoteTimedWaitBlocked();
        pause_cv_.wait(lock);
      } else {
        pause_cv_.wait_for(lock, std::chrono::milliseconds(left_ms));
      }
    }
  }
  rtc::UnregisterClockWaiter(&pause_mu_, &pause_cv_);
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
      PauseUntil(failed_at + kRetrySteps * kRetryStepMs);
    }
  }
  RTC_LOG(LS_INFO) << "error report thread end";
}

}  // namespace zelk
