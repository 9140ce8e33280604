#ifndef RTC_BASE_TEST_LOG_LINE_SINK_H_
#define RTC_BASE_TEST_LOG_LINE_SINK_H_

#include <string>
#include <vector>

#include "rtc_base/logging.h"

namespace rtc {
namespace test {

// Collects the log lines of info severity and above for as long as it
// lives, for tests that check what a component logs.
class LogLineSink : public LogSink {
 public:
  LogLineSink() { LogMessage::AddLogToStream(this, LS_INFO); }
  ~LogLineSink() override { LogMessage::RemoveLogToStream(this); }
  void OnLogMessage(const std::string& message) override { lines.push_back(message); }

  // Lines holding `text`.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos;
    return n;
  }
  bool Has(const std::string& text) const { return Count(text) > 0; }

  std::vector<std::string> lines;
};

}  // namespace test
}  // namespace rtc

#endif  // RTC_BASE_TEST_LOG_LINE_SINK_H_
