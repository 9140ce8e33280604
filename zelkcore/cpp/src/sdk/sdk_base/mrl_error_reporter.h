#ifndef SDK_SDK_BASE_MRL_ERROR_REPORTER_H_
#define SDK_SDK_BASE_MRL_ERROR_REPORTER_H_

// Sends the engine's error reports to the report endpoint as HTTP GETs
// whose query carries the application, room, user, device and error.
// Reports are queued and sent in order by "ErrorReportThread", so that
// reporting never blocks the caller. A report is sent again while the
// endpoint fails; one the server refuses for good is dropped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "rtc_base/event.h"
#include "rtc_base/platform_thread.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/synchronization/mutex.h"
#include "sdk/sdk_base/mrl_device_info.h"
#include "sdk/sdk_base/zelkcore_device_metrics_provider.h"

namespace zelk {

class MrlErrorReporter : public rtc::RefCountInterface {
 public:
  static constexpr const char* kThreadName = "ErrorReportThread";
  static constexpr int kRequestTimeoutMs = 8000;
  // Pause between a failed send and the next, counted from the failure:
  // kRetrySteps * kRetryStepMs, cut short when the reporter stops.
  static constexpr int kRetrySteps = 8;
  static constexpr int kRetryStepMs = 1000;
  // Reports waiting to be sent; newer ones are dropped beyond this while
  // the endpoint cannot be reached.
  static constexpr size_t kMaxPendingReports = 64;

  MrlErrorReporter();

  void Init(const std::string& url, const MrlDeviceInfo& device_info);
  void SetDeviceMetricsProvider(ZELKCoreDeviceMetricsProvider* provider);
  void ReportError(const std::string& appid, const std::string& rid, const std::string& uid,
                   int err_code, const std::string& msg, const std::string& ext);
  void Destroy();

  // The request URL of one report (exposed for tests).
  std::string BuildReportUrl(const std::string& appid, const std::string& rid,
                             const std::string& uid, int err_code, const std::string& msg,
                             const std::string& ext);
  // Reports dropped so far: refused for good by the server, or over the bound.
  int dropped_reports() const { return dropped_.load(); }
  // The result of the last send; published after the time of a failure is
  // taken, so the retry is due kRetrySteps * kRetryStepMs after it is seen.
  int last_result() const { return last_result_.load(); }

  // A status the server will give again for the same report: no point in
  // sending it once more.
  static bool IsPermanentRefusal(int code);

 protected:
  ~MrlErrorReporter() override;

 private:
  void DoReportError();
  // Until `deadline_ms` (rtc::TimeMillis) or until the reporter stops.
  void PauseUntil(int64_t deadline_ms);

  webrtc::Mutex mutex_;
  std::string url_;                                  // guarded by mutex_
  MrlDeviceInfo device_info_;                        // guarded by mutex_
  ZELKCoreDeviceMetricsProvider* provider_ = nullptr;  // guarded by mutex_
  std::deque<std::string> pending_;                  // guarded by mutex_
  std::deque<std::string> working_;                  // report thread only
  std::atomic<int> last_result_{0};
  rtc::PlatformThread thread_;
  std::atomic<bool> stopped_{true};
  rtc::Event wake_;
  // The retry pause waits on these; Destroy ends it.
  std::mutex pause_mu_;
  std::condition_variable pause_cv_;
  std::atomic<int> dropped_{0};
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_MRL_ERROR_REPORTER_H_
