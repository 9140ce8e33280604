#ifndef SDK_SDK_BASE_MRL_LOG_REPORTER_H_
#define SDK_SDK_BASE_MRL_LOG_REPORTER_H_

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "rtc_base/async_invoker.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_report_channel.h"
#include "sdk/sdk_base/zelkcore_log_callback.h"

namespace zelk {

// The engine's log sink: forwards engine lines to the application's log
// callback when native logs are on, and turns every reported record into an
// "sdklog" record uploaded from "log_report_thread".
//
// Called from every thread that logs, outside the platform's log mutex; the
// application callback runs under no lock of ours either.
class MrlLogReporter : public rtc::LogSink, public rtc::RefCountInterface {
 public:
  MrlLogReporter();
  ~MrlLogReporter() override;

  using rtc::LogSink::OnLogMessage;
  bool TakesConcurrentCalls() const override { return true; }
  // Reported records: posted to "log_report_thread" for upload.
  void OnLogMessage(const std::string& message, rtc::LoggingSeverity severity,
                    uint32_t module_flags, uint32_t log_type, bool report) override;
  // Engine lines to the application's callback.
  void OnLogMessage(const std::string& message, rtc::LoggingSeverity severity) override;
  void OnLogMessage(const std::string& message) override;

  // Blocks until "log_report_thread" holds `channel` (null: none).
  void SetDataChannel(MrlReportChannel* channel);
  // Returns once no call of the previous callback is under way elsewhere.
  void SetLogCallback(ZELKCoreLogCallback* callback);
  void SetNativeLogEnabled(bool enabled);

  static std::string BuildSdkLogJson(const std::string& text, int level, uint32_t module,
                                     uint32_t structure, int64_t ts);

 private:
  void Upload(const std::string& text, int level, uint32_t module, uint32_t structure,
              int64_t ts);

  std::mutex mu_;
  std::condition_variable callback_done_;
  ZELKCoreLogCallback* callback_ = nullptr;  // guarded by mu_
  bool native_log_ = false;                  // guarded by mu_
  int callback_calls_ = 0;                   // guarded by mu_: calls under way

  std::unique_ptr<rtc::Thread> thread_;
  std::unique_ptr<rtc::AsyncInvoker> invoker_;
  std::atomic<bool> upload_{true};
  MrlReportChannel* channel_ = nullptr;  // on thread_ only
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_MRL_LOG_REPORTER_H_
