#ifndef RTC_BASE_LOGGING_H_
#define RTC_BASE_LOGGING_H_

#include <cstdint>
#include <sstream>
#include <string>

// Logging. Every record carries file, line and severity, and besides them a
// set of module flags, a log type and a report flag. A reported record gets
// its tag group, such as "([API][KERNAL])", at the start of its text and
// reaches every sink's report operation whatever the severity.
//
//   RTC_LOG(LS_INFO) << "platform line";
//   ZLOG(LS_INFO) << "engine line";          // "Func: (zelkcore:) engine line"
//   ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal) << "reported";

namespace rtc {

enum LoggingSeverity {
  LS_VERBOSE = 0,
  LS_INFO = 1,
  LS_WARNING = 2,
  LS_ERROR = 3,
  LS_NONE = 4,
};

enum LogErrorContext { ERRCTX_NONE, ERRCTX_ERRNO };

// Module flags, in the order their tags are written.
enum LogModule : uint32_t {
  kLogModuleApi = 0x1,
  kLogModuleAdm = 0x2,
  kLogModuleVdm = 0x4,
  kLogModuleSignal = 0x8,
  kLogModuleData = 0x10,
  kLogModuleJoin = 0x20,
  kLogModuleLocal = 0x40,
  kLogModuleRemote = 0x80,
  kLogModuleEvent = 0x100,
  kLogModuleObject = 0x200,
  kLogModuleCodec = 0x400,
  kLogModuleQoe = 0x800,
  kLogModuleApm = 0x1000,
};

enum LogType : uint32_t {
  kLogTypeNone = 0,
  kLogTypePlatform = 1,
  kLogTypeLink = 2,
  kLogTypeKernal = 3,
  kLogTypeWebrtc = 4,
};

// The tag group of a reported record: "(" + module tags + type tag + ")".
std::string LogTagGroup(uint32_t module_flags, uint32_t log_type);

// What a log site hands over: the line and the severity share one word.
class LogMetadata {
 public:
  LogMetadata(const char* file, int line, LoggingSeverity severity,
              uint32_t module_flags = 0, uint32_t log_type = 0, bool report = false)
      : file_(file),
        line_and_sev_(static_cast<uint32_t>(line) << 3 | static_cast<uint32_t>(severity)),
        module_flags_(module_flags),
        log_type_(log_type),
        report_(report) {}

  const char* File() const { return file_; }
  int Line() const { return static_cast<int>(line_and_sev_ >> 3); }
  LoggingSeverity Severity() const { return static_cast<LoggingSeverity>(line_and_sev_ & 7); }
  uint32_t ModuleFlags() const { return module_flags_; }
  uint32_t LogType() const { return log_type_; }
  bool Report() const { return report_; }

 private:
  const char* file_;
  uint32_t line_and_sev_;
  uint32_t module_flags_;
  uint32_t log_type_;
  bool report_;
};

// Receives finished records. Operations are called under the global log
// lock, one at a time.
class LogSink {
 public:
  LogSink() = default;
  virtual ~LogSink();
  virtual void OnLogMessage(const std::string& msg, LoggingSeverity severity, const char* tag);
  virtual void OnLogMessage(const std::string& message, LoggingSeverity severity);
  // Reported records, whatever their severity.
  virtual void OnLogMessage(const std::string& message, LoggingSeverity severity,
                            uint32_t module_flags, uint32_t log_type, bool report);
  virtual void OnLogMessage(const std::string& message) = 0;
  // A sink that guards itself may be called from several threads at once,
  // outside the log mutex; RemoveLogToStream then waits for calls under way.
  // The others are called one at a time.
  virtual bool TakesConcurrentCalls() const;
};

struct SinkEntry;

class LogMessage {
 public:
  LogMessage(const char* file, int line, LoggingSeverity sev, uint32_t module_flags = 0,
             uint32_t log_type = 0, bool report = false);
  explicit LogMessage(const LogMetadata& metadata);
  // The error variant: the error number is kept as extra text.
  LogMessage(const char* file, int line, LoggingSeverity sev, LogErrorContext err_ctx, int err,
             uint32_t module_flags = 0, uint32_t log_type = 0, bool report = false);
  // The tag variant, for records from the application layer: no file.
  LogMessage(LoggingSeverity sev, const char* tag, uint32_t module_flags, uint32_t log_type,
             bool report);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();

  std::ostream& stream() { return print_stream_; }

  // Records below this severity do not reach the debug output (stderr).
  static void LogToDebug(LoggingSeverity min_sev);
  static LoggingSeverity GetLogToDebug();
  static void LogTimestamps(bool on);
  static void LogThreads(bool on);
  static void SetLogToStderr(bool on);

  static void AddLogToStream(LogSink* stream, LoggingSeverity min_sev);
  static void RemoveLogToStream(LogSink* stream);
  static LoggingSeverity GetMinLogSeverity();

  // True when a record of `severity` would reach nobody.
  static bool IsNoop(LoggingSeverity severity);

 private:
  void Init(const char* file, int line, LoggingSeverity sev, LogErrorContext err_ctx, int err,
            uint32_t module_flags, uint32_t log_type, bool report);
  void FinishPrintStream();
  void Deliver(const SinkEntry& entry, const std::string& text) const;
  static void OutputToDebug(const std::string& text, LoggingSeverity severity, const std::string& tag);

  std::ostringstream print_stream_;
  LoggingSeverity severity_;
  std::string tag_;
  std::string extra_;
  uint32_t module_flags_ = 0;
  uint32_t log_type_ = 0;
  bool report_ = false;
};

// Lets the ternary in the macros have type void on both sides.
class LogMessageVoidify {
 public:
  void operator&(std::ostream&) {}
};

// The record the application layer writes through its log bridge: the tag
// variant with the given severity and tag, no module flags or type, and
// reported exactly when `report` is 1. Built whatever the severity, since a
// reported record always reaches the sinks' report operation.
void WriteApplicationLogRecord(int severity, const std::string& tag, const std::string& message,
                               unsigned char report);

// Engine helpers.
inline uint32_t GetStreamLogModule(bool is_local) {
  return is_local ? kLogModuleLocal : kLogModuleRemote;
}
inline bool IsLogEnabled(bool flag) { return flag; }

}  // namespace rtc

#define RTC_LOG_FILE_LINE(sev, file, line)      \
  ::rtc::LogMessage::IsNoop(sev)                \
      ? (void)0                                 \
      : ::rtc::LogMessageVoidify() & ::rtc::LogMessage(file, line, sev).stream()

#define RTC_LOG(sev) RTC_LOG_FILE_LINE(::rtc::sev, __FILE__, __LINE__)
#define RTC_LOG_V(sev) RTC_LOG_FILE_LINE(sev, __FILE__, __LINE__)
#define RTC_LOG_F(sev) RTC_LOG(sev) << __FUNCTION__ << ": "

#define RTC_LOG_ERRNO(sev)                                                                 \
  ::rtc::LogMessage::IsNoop(::rtc::sev)                                                    \
      ? (void)0                                                                            \
      : ::rtc::LogMessageVoidify() &                                                       \
            ::rtc::LogMessage(__FILE__, __LINE__, ::rtc::sev, ::rtc::ERRCTX_ERRNO, errno).stream()

// An ordinary engine line: built only when someone wants it.
#define ZLOG(sev) RTC_LOG(sev) << __FUNCTION__ << ": (zelkcore:) "
#define ZLOG_V(sev) RTC_LOG_V(sev) << __FUNCTION__ << ": (zelkcore:) "

// A reported engine line: always built, so that it always reaches the
// sinks' report operation.
#define ZLOG_REPORT(sev, module_flags, log_type)                                              \
  ::rtc::LogMessageVoidify() &                                                                \
      ::rtc::LogMessage(__FILE__, __LINE__, ::rtc::sev, module_flags, log_type, true).stream() \
          << "(zelkcore:) "

#endif  // RTC_BASE_LOGGING_H_
