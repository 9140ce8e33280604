#include "sdk/sdk_base/mrl_log_reporter.h"

#include <algorithm>

#include "base/json_helpers.h"
#include "sdk/sdk_base/mrl_common.h"

namespace zelk {
namespace {

constexpr char kEngineMarker[] = "zelkcore:";
constexpr char kCallbackTag[] = "ZELKCore";
constexpr int kMaxCallbackLevel = 4;

// Set on "log_report_thread" while a record is being uploaded: what the
// upload path logs (the channel's own lines) is never uploaded again.
thread_local bool t_uploading = false;
// Set while this thread runs the application's callback.
thread_local bool t_in_callback = false;

}  // namespace

MrlLogReporter::MrlLogReporter()
    : thread_(rtc::Thread::Create()), invoker_(std::make_unique<rtc::AsyncInvoker>()) {
  thread_->SetName("log_report_thread", nullptr);
  thread_->Start();
}

MrlLogReporter::~MrlLogReporter() {
  // No delivery may be under way while we go (it waits for those running).
  rtc::LogMessage::RemoveLogToStream(this);
  thread_->Stop();
  invoker_.reset();  // pending uploads are dropped
  thread_.reset();
}

void MrlLogReporter::OnLogMessage(const std::string& message, rtc::LoggingSeverity severity,
                                  uint32_t module_flags, uint32_t log_type, bool report) {
  if (!report || t_uploading) return;
  const int64_t ts = ServerTimeMillis();
  invoker_->AsyncInvoke<void>(
      rtc::Location("OnLogMessage", __FILE__, __LINE__), thread_.get(),
      [this, message, severity, module_flags, log_type, ts] {
        Upload(message, severity, module_flags, log_type, ts);
      });
}

void MrlLogReporter::Upload(const std::string& text, int level, uint32_t module,
                            uint32_t structure, int64_t ts) {
  if (!upload_ || !channel_) return;
  t_uploading = true;
  channel_->SendData(BuildSdkLogJson(text, level, module, structure, ts));
  t_uploading = false;
}

void MrlLogReporter::OnLogMessage(const std::string& message, rtc::LoggingSeverity severity) {
  ZELKCoreLogCallback* callback = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!native_log_ || !callback_) return;
    callback = callback_;
    ++callback_calls_;
  }
  // The callback is the application's: it runs outside our lock, and a
  // clear waits for it (see SetLogCallback).
  t_in_callback = true;
  if (callback->IsVerboseLogEnabled() || message.find(kEngineMarker) != std::string::npos) {
    callback->OnLog(message, std::min<int>(severity, kMaxCallbackLevel), kCallbackTag);
  }
  t_in_callback = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    --callback_calls_;
  }
  callback_done_.notify_all();
}

void MrlLogReporter::OnLogMessage(const std::string&) {}

void MrlLogReporter::SetDataChannel(MrlReportChannel* channel) {
  thread_->Invoke<void>(rtc::Location("SetDataChannel", __FILE__, __LINE__),
                        [this, channel] { channel_ = channel; });
}

void MrlLogReporter::SetLogCallback(ZELKCoreLogCallback* callback) {
  std::unique_lock<std::mutex> lock(mu_);
  callback_ = callback;
  // A callback clearing itself from inside its own call waits for no one
  // but the others.
  const int own = t_in_callback ? 1 : 0;
  callback_done_.wait(lock, [&] { return callback_calls_ <= own; });
}

void MrlLogReporter::SetNativeLogEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mu_);
  native_log_ = enabled;
}

std::string MrlLogReporter::BuildSdkLogJson(const std::string& text, int level, uint32_t module,
                                            uint32_t structure, int64_t ts) {
  Json::Value json(Json::objectValue);
  json["type"] = "sdklog";
  json["ts"] = Json::Int64(ts);
  json["level"] = level;
  json["module"] = Json::UInt(module);
  json["structure"] = Json::UInt(structure);
  json["log"] = text;
  Json::Value extend(Json::objectValue);
  extend["tag"] = "sdk";
  json["extend"] = extend;
  return JsonValueToString(json);
}

}  // namespace zelk
