#include "rtc_base/logging.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "rtc_base/platform_thread.h"
#include "rtc_base/time_utils.h"

namespace rtc {
namespace {

constexpr const char* kDefaultTag = "zelkcore";
// The system log of the device cuts long lines; we cut them the same way.
constexpr size_t kMaxDebugChunk = 964;

struct ModuleTag {
  uint32_t flag;
  const char* tag;
};
constexpr ModuleTag kModuleTags[] = {
    {kLogModuleApi, "[API]"},       {kLogModuleAdm, "[ADM]"},       {kLogModuleVdm, "[VDM]"},
    {kLogModuleSignal, "[SIGNAL]"}, {kLogModuleData, "[DATA]"},     {kLogModuleJoin, "[JOIN]"},
    {kLogModuleLocal, "[LOCAL]"},   {kLogModuleRemote, "[REMOTE]"}, {kLogModuleEvent, "[EVENT]"},
    {kLogModuleObject, "[OBJECT]"}, {kLogModuleCodec, "[CODEC]"},   {kLogModuleQoe, "[QOE]"},
    {kLogModuleApm, "[APM]"},
};

const char* LogTypeTag(uint32_t log_type) {
  switch (log_type) {
    case kLogTypePlatform: return "[PLATFORM]";
    case kLogTypeLink: return "[LINK]";
    case kLogTypeKernal: return "[KERNAL]";
    case kLogTypeWebrtc: return "[WEBRTC]";
    default: return "";
  }
}

}  // namespace

struct SinkEntry {
  LogSink* sink;
  LoggingSeverity min_sev;
  // Deliveries to this sink under way on any thread (guarded by LogMutex).
  std::shared_ptr<int> in_flight;
};

namespace {

std::mutex& LogMutex() {
  static std::mutex* mu = new std::mutex();  // used until the very end
  return *mu;
}
// Signalled whenever a delivery ends, for RemoveLogToStream to wait on.
std::condition_variable& DeliveryDone() {
  static auto* cv = new std::condition_variable();
  return *cv;
}
std::vector<SinkEntry>& Sinks() {
  static auto* sinks = new std::vector<SinkEntry>();
  return *sinks;
}

std::atomic<int> g_dbg_sev{LS_WARNING};
std::atomic<int> g_min_sev{LS_NONE};
std::atomic<bool> g_streams_empty{true};
std::atomic<bool> g_timestamps{false};
std::atomic<bool> g_threads{false};
std::atomic<bool> g_to_stderr{true};

// Set while this thread delivers to the sinks: a record made by a sink (or
// by an application callback behind it) goes to the debug output only, so a
// sink never sees its own lines and cannot recurse.
thread_local bool t_delivering = false;
// The sink this thread is delivering to, so that a sink removing itself from
// inside its own delivery does not wait for itself.
thread_local LogSink* t_current_sink = nullptr;

int64_t LogStartTimeMs() {
  static const int64_t start = SystemTimeNanos() / kNumNanosecsPerMillisec;
  return start;
}

void UpdateMinSeverityLocked() {
  int min_sev = LS_NONE;
  for (const auto& e : Sinks()) min_sev = std::min<int>(min_sev, e.min_sev);
  g_min_sev = min_sev;
  g_streams_empty = Sinks().empty();
}

}  // namespace

std::string LogTagGroup(uint32_t module_flags, uint32_t log_type) {
  std::string out = "(";
  for (const auto& m : kModuleTags) {
    if (module_flags & m.flag) out += m.tag;
  }
  out += LogTypeTag(log_type);
  out += ")";
  return out;
}

LogSink::~LogSink() = default;

void LogSink::OnLogMessage(const std::string& msg, LoggingSeverity severity, const char* tag) {
  OnLogMessage(std::string(tag) + ": " + msg, severity);
}

void LogSink::OnLogMessage(const std::string& message, LoggingSeverity) { OnLogMessage(message); }

bool LogSink::TakesConcurrentCalls() const { return false; }

void LogSink::OnLogMessage(const std::string&, LoggingSeverity, uint32_t, uint32_t, bool) {}

LogMessage::LogMessage(const char* file, int line, LoggingSeverity sev, uint32_t module_flags,
                       uint32_t log_type, bool report) {
  Init(file, line, sev, ERRCTX_NONE, 0, module_flags, log_type, report);
}

LogMessage::LogMessage(const LogMetadata& m) {
  Init(m.File(), m.Line(), m.Severity(), ERRCTX_NONE, 0, m.ModuleFlags(), m.LogType(), m.Report());
}

LogMessage::LogMessage(const char* file, int line, LoggingSeverity sev, LogErrorContext err_ctx,
                       int err, uint32_t module_flags, uint32_t log_type, bool report) {
  Init(file, line, sev, err_ctx, err, module_flags, log_type, report);
}

LogMessage::LogMessage(LoggingSeverity sev, const char* tag, uint32_t module_flags,
                       uint32_t log_type, bool report) {
  Init(nullptr, 0, sev, ERRCTX_NONE, 0, module_flags, log_type, report);
  if (tag) tag_ = tag;
}

void LogMessage::Init(const char* file, int line, LoggingSeverity sev, LogErrorContext err_ctx,
                      int err, uint32_t module_flags, uint32_t log_type, bool report) {
  severity_ = sev;
  module_flags_ = module_flags;
  log_type_ = log_type;
  report_ = report;
  tag_ = kDefaultTag;

  if (g_timestamps) {
    const int64_t elapsed = SystemTimeNanos() / kNumNanosecsPerMillisec - LogStartTimeMs();
    char ts[32];
    snprintf(ts, sizeof(ts), "[%03ld:%03ld]", static_cast<long>(elapsed / 1000),
             static_cast<long>(elapsed % 1000));
    print_stream_ << ts;
  }
  if (g_threads) print_stream_ << "[" << CurrentThreadId() << "] ";
  if (file) {
    const char* base = file;
    for (const char* p = file; *p; ++p) {
      if (*p == '/' || *p == '\\') base = p + 1;
    }
    tag_ = base;
    print_stream_ << "(line " << line << "): ";
  }
  if (err_ctx != ERRCTX_NONE) {
    char buf[16];
    snprintf(buf, sizeof(buf), "[0x%08X]", static_cast<unsigned>(err));
    extra_ = buf;
    if (err_ctx == ERRCTX_ERRNO) {
      char text[256];
      // The GNU form may return a static string instead of filling `text`.
      const char* msg = strerror_r(err, text, sizeof(text));
      extra_ += " ";
      extra_ += msg;
    }
  }
  if (report) print_stream_ << LogTagGroup(module_flags, log_type);
}

void LogMessage::FinishPrintStream() {
  if (!extra_.empty()) print_stream_ << " : " << extra_;
  print_stream_ << "\n";
}

LogMessage::~LogMessage() {
  FinishPrintStream();
  const std::string text = print_stream_.str();

  if (severity_ >= g_dbg_sev.load()) OutputToDebug(text, severity_, tag_);
  if (t_delivering) return;  // re-entrant: debug output only

  // Sinks that take concurrent calls run outside the log mutex: one that
  // blocks (an application callback waiting on a thread that is itself
  // logging) must not stall every other thread's logging. Each such delivery
  // is counted, so that removal can wait for the ones under way. The others
  // keep the one-call-at-a-time delivery under the mutex.
  std::vector<SinkEntry> concurrent;
  t_delivering = true;
  {
    std::lock_guard<std::mutex> lock(LogMutex());
    for (auto& entry : Sinks()) {
      if (entry.sink->TakesConcurrentCalls()) {
        ++*entry.in_flight;
        concurrent.push_back(entry);
        continue;
      }
      Deliver(entry, text);
    }
  }
  for (const auto& entry : concurrent) {
    t_current_sink = entry.sink;
    Deliver(entry, text);
    t_current_sink = nullptr;
    {
      std::lock_guard<std::mutex> lock(LogMutex());
      --*entry.in_flight;
    }
    DeliveryDone().notify_all();
  }
  t_delivering = false;
}

void LogMessage::Deliver(const SinkEntry& entry, const std::string& text) const {
  if (report_) entry.sink->OnLogMessage(text, severity_, module_flags_, log_type_, true);
  if (severity_ >= entry.min_sev) entry.sink->OnLogMessage(text, severity_, tag_.c_str());
}

void LogMessage::OutputToDebug(const std::string& text, LoggingSeverity severity,
                               const std::string& tag) {
  if (!g_to_stderr) return;
  static const char kPriority[] = {'V', 'I', 'W', 'E'};
  const char prio = severity >= LS_VERBOSE && severity <= LS_ERROR ? kPriority[severity] : '?';
  if (text.size() <= kMaxDebugChunk) {
    fprintf(stderr, "%c/%s: %s", prio, tag.c_str(), text.c_str());
    return;
  }
  const size_t chunks = (text.size() + kMaxDebugChunk - 1) / kMaxDebugChunk;
  for (size_t i = 0; i < chunks; ++i) {
    std::string part = text.substr(i * kMaxDebugChunk, kMaxDebugChunk);
    fprintf(stderr, "%c/%s: [%zu/%zu] %s%s", prio, tag.c_str(), i + 1, chunks, part.c_str(),
            part.empty() || part.back() == '\n' ? "" : "\n");
  }
}

void LogMessage::LogToDebug(LoggingSeverity min_sev) { g_dbg_sev = min_sev; }
LoggingSeverity LogMessage::GetLogToDebug() { return static_cast<LoggingSeverity>(g_dbg_sev.load()); }
void LogMessage::LogTimestamps(bool on) {
  LogStartTimeMs();
  g_timestamps = on;
}
void LogMessage::LogThreads(bool on) { g_threads = on; }
void LogMessage::SetLogToStderr(bool on) { g_to_stderr = on; }

void LogMessage::AddLogToStream(LogSink* stream, LoggingSeverity min_sev) {
  std::lock_guard<std::mutex> lock(LogMutex());
  Sinks().push_back({stream, min_sev, std::make_shared<int>(0)});
  UpdateMinSeverityLocked();
}

void LogMessage::RemoveLogToStream(LogSink* stream) {
  std::unique_lock<std::mutex> lock(LogMutex());
  auto& sinks = Sinks();
  std::vector<std::shared_ptr<int>> removed;
  for (const auto& e : sinks) {
    if (e.sink == stream) removed.push_back(e.in_flight);
  }
  sinks.erase(std::remove_if(sinks.begin(), sinks.end(),
                             [stream](const SinkEntry& e) { return e.sink == stream; }),
              sinks.end());
  UpdateMinSeverityLocked();
  // The caller may destroy the sink once we return: wait for deliveries to it
  // that other threads have under way (not for our own, when a sink removes
  // itself while it is being called).
  const int own = t_current_sink == stream ? 1 : 0;
  for (const auto& in_flight : removed) {
    DeliveryDone().wait(lock, [&] { return *in_flight <= own; });
  }
}

LoggingSeverity LogMessage::GetMinLogSeverity() {
  return static_cast<LoggingSeverity>(g_min_sev.load());
}

bool LogMessage::IsNoop(LoggingSeverity severity) {
  if (severity >= g_dbg_sev.load() || severity >= g_min_sev.load()) return false;
  return g_streams_empty.load();
}

void WriteApplicationLogRecord(int severity, const std::string& tag, const std::string& message,
                               unsigned char report) {
  if (severity < LS_VERBOSE) severity = LS_VERBOSE;
  if (severity > LS_NONE) severity = LS_NONE;
  LogMessage(static_cast<LoggingSeverity>(severity), tag.c_str(), 0, 0, report == 1).stream()
      << message;
}

}  // namespace rtc
