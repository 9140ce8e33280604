#include "rtc_base/logging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rtc {
namespace {

struct Record {
  std::string text;
  LoggingSeverity severity;
  std::string tag;
};

struct Report {
  std::string text;
  uint32_t module_flags;
  uint32_t log_type;
};

class CapturingSink : public LogSink {
 public:
  using LogSink::OnLogMessage;
  void OnLogMessage(const std::string& msg, LoggingSeverity severity, const char* tag) override {
    records.push_back({msg, severity, tag});
  }
  void OnLogMessage(const std::string& msg, LoggingSeverity, uint32_t module_flags,
                    uint32_t log_type, bool report) override {
    if (report) reports.push_back({msg, module_flags, log_type});
  }
  void OnLogMessage(const std::string&) override {}
  std::vector<Record> records;
  std::vector<Report> reports;
};

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_debug_ = LogMessage::GetLogToDebug();
    LogMessage::LogToDebug(LS_NONE);
    LogMessage::AddLogToStream(&sink_, LS_INFO);
  }
  void TearDown() override {
    LogMessage::RemoveLogToStream(&sink_);
    LogMessage::LogToDebug(saved_debug_);
  }
  CapturingSink sink_;
  LoggingSeverity saved_debug_;
};

void EngineLineSite() { ZLOG(LS_INFO) << "hello " << 5; }

TEST_F(LoggingTest, EngineLineCarriesLineFunctionAndPrefix) {
  EngineLineSite();
  ASSERT_EQ(sink_.records.size(), 1u);
  const Record& r = sink_.records[0];
  EXPECT_EQ(r.tag, "logging_unittest.cc");
  EXPECT_EQ(r.severity, LS_INFO);
  EXPECT_EQ(r.text.find("(line "), 0u) << r.text;
  EXPECT_NE(r.text.find("): EngineLineSite: (zelkcore:) hello 5\n"), std::string::npos) << r.text;
  EXPECT_TRUE(sink_.reports.empty());
}

struct TagCase {
  const char* name;
  uint32_t flags;
  uint32_t type;
  const char* group;
};

class LogTagGroupTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(LogTagGroupTest, WritesModuleTagsThenTypeTag) {
  EXPECT_EQ(LogTagGroup(GetParam().flags, GetParam().type), GetParam().group);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogTagGroupTest,
    ::testing::Values(TagCase{"empty", 0, 0, "()"},
                      TagCase{"api_local_kernal", 0x41, 3, "([API][LOCAL][KERNAL])"},
                      TagCase{"all_modules", 0x1fff, 4,
                              "([API][ADM][VDM][SIGNAL][DATA][JOIN][LOCAL][REMOTE][EVENT][OBJECT]"
                              "[CODEC][QOE][APM][WEBRTC])"},
                      TagCase{"unknown_bits_and_type", 0x10000 | 0x8, 9, "([SIGNAL])"},
                      TagCase{"platform", 0, 1, "([PLATFORM])"},
                      TagCase{"link", 0x800, 2, "([QOE][LINK])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggingTest, ReportedLineHasTagGroupBeforeMessage) {
  ZLOG_REPORT(LS_INFO, 0x41, kLogTypeKernal) << "joined";
  ASSERT_EQ(sink_.reports.size(), 1u);
  const std::string& text = sink_.reports[0].text;
  EXPECT_NE(text.find("): ([API][LOCAL][KERNAL])(zelkcore:) joined\n"), std::string::npos) << text;
  EXPECT_EQ(sink_.reports[0].module_flags, 0x41u);
  EXPECT_EQ(sink_.reports[0].log_type, 3u);
  ASSERT_EQ(sink_.records.size(), 1u);
  EXPECT_EQ(sink_.records[0].text, text);
}

TEST_F(LoggingTest, UnreportedRecordHasNoTagGroupEvenWithFlags) {
  LogMessage(__FILE__, __LINE__, LS_INFO, 0x41, 3, false).stream() << "plain";
  ASSERT_EQ(sink_.records.size(), 1u);
  EXPECT_EQ(sink_.records[0].text.find("[API]"), std::string::npos);
  EXPECT_TRUE(sink_.reports.empty());
}

TEST_F(LoggingTest, ReportedRecordBelowSinkMinimumStillReachesReport) {
  LogMessage::RemoveLogToStream(&sink_);
  LogMessage::AddLogToStream(&sink_, LS_WARNING);
  ZLOG_REPORT(LS_INFO, 0, 0) << "quiet";
  EXPECT_EQ(sink_.reports.size(), 1u);
  EXPECT_TRUE(sink_.records.empty());
  ZLOG(LS_INFO) << "not wanted";
  EXPECT_TRUE(sink_.records.empty());
}

TEST_F(LoggingTest, TagVariantHasNoFilePart) {
  LogMessage(LS_WARNING, "ZELKCore", 0, 0, true).stream() << "from app";
  ASSERT_EQ(sink_.records.size(), 1u);
  EXPECT_EQ(sink_.records[0].tag, "ZELKCore");
  EXPECT_EQ(sink_.records[0].text, "()from app\n");
  EXPECT_EQ(sink_.reports.size(), 1u);
}

TEST_F(LoggingTest, ApplicationRecordReportsOnlyWhenFlagIsOne) {
  WriteApplicationLogRecord(LS_INFO, "JavaTag", "plain", 0);
  EXPECT_TRUE(sink_.reports.empty());
  ASSERT_EQ(sink_.records.size(), 1u);
  EXPECT_EQ(sink_.records[0].text, "plain\n");
  EXPECT_EQ(sink_.records[0].tag, "JavaTag");
  WriteApplicationLogRecord(LS_INFO, "JavaTag", "reported", 1);
  ASSERT_EQ(sink_.reports.size(), 1u);
  EXPECT_EQ(sink_.reports[0].text, "()reported\n");
  EXPECT_EQ(sink_.records[1].text, "()reported\n");
  WriteApplicationLogRecord(LS_INFO, "JavaTag", "two", 2);  // only 1 counts as true
  EXPECT_EQ(sink_.reports.size(), 1u);
}

TEST_F(LoggingTest, ErrnoVariantAppendsErrorText) {
  LogMessage(__FILE__, __LINE__, LS_ERROR, ERRCTX_ERRNO, 2).stream() << "open";
  ASSERT_EQ(sink_.records.size(), 1u);
  EXPECT_NE(sink_.records[0].text.find("open : [0x00000002] No such file or directory\n"),
            std::string::npos)
      << sink_.records[0].text;
}

TEST_F(LoggingTest, TimestampsAndThreadIdsPrefixTheText) {
  LogMessage::LogTimestamps(true);
  LogMessage::LogThreads(true);
  RTC_LOG(LS_INFO) << "x";
  LogMessage::LogTimestamps(false);
  LogMessage::LogThreads(false);
  ASSERT_EQ(sink_.records.size(), 1u);
  const std::string& t = sink_.records[0].text;
  ASSERT_GE(t.size(), 10u);
  EXPECT_EQ(t[0], '[');
  EXPECT_EQ(t[4], ':');
  EXPECT_EQ(t[8], ']');
  EXPECT_EQ(t[9], '[');
  EXPECT_NE(t.find("] (line "), std::string::npos) << t;
}

TEST(LoggingNoopTest, IsNoopFollowsMinimumsAndSinks) {
  LoggingSeverity saved = LogMessage::GetLogToDebug();
  LogMessage::LogToDebug(LS_WARNING);
  EXPECT_FALSE(LogMessage::IsNoop(LS_WARNING));
  EXPECT_TRUE(LogMessage::IsNoop(LS_INFO));
  CapturingSink sink;
  LogMessage::AddLogToStream(&sink, LS_ERROR);
  // Below both minimums, but a sink exists: the platform still builds it.
  EXPECT_FALSE(LogMessage::IsNoop(LS_INFO));
  LogMessage::RemoveLogToStream(&sink);
  LogMessage::LogToDebug(saved);
}

// A sink that logs from inside its callback, as an application's log
// callback may do.
class ReentrantSink : public LogSink {
 public:
  using LogSink::OnLogMessage;
  void OnLogMessage(const std::string& msg, LoggingSeverity, const char*) override {
    ++calls;
    RTC_LOG(LS_ERROR) << "callback saw: " << msg.size();
  }
  void OnLogMessage(const std::string&) override {}
  int calls = 0;
};

TEST(LoggingReentrancyTest, SinkThatLogsDoesNotDeadlockOrRecurse) {
  LoggingSeverity saved = LogMessage::GetLogToDebug();
  LogMessage::LogToDebug(LS_NONE);
  ReentrantSink sink;
  LogMessage::AddLogToStream(&sink, LS_INFO);
  RTC_LOG(LS_INFO) << "outer";
  LogMessage::RemoveLogToStream(&sink);
  LogMessage::LogToDebug(saved);
  EXPECT_EQ(sink.calls, 1);
}

// A sink that guards itself and, on its first line, waits until another
// thread has logged a line of its own: under one log mutex that wait could
// never end.
class WaitingSink : public LogSink {
 public:
  using LogSink::OnLogMessage;
  bool TakesConcurrentCalls() const override { return true; }
  void OnLogMessage(const std::string& msg, LoggingSeverity, const char*) override {
    std::unique_lock<std::mutex> lock(mu_);
    lines_.push_back(msg);
    cv_.notify_all();
    if (msg.find("first") == std::string::npos) return;
    entered_ = true;
    cv_.notify_all();
    saw_other_ = cv_.wait_for(lock, std::chrono::seconds(10), [this] {
      for (const auto& l : lines_) {
        if (l.find("other") != std::string::npos) return true;
      }
      return false;
    });
    // Hold the delivery a little longer, for removal to wait on it.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lock.lock();
    left_ = true;
  }
  void OnLogMessage(const std::string&) override {}
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
  }
  bool saw_other() {
    std::lock_guard<std::mutex> lock(mu_);
    return saw_other_;
  }
  bool left() {
    std::lock_guard<std::mutex> lock(mu_);
    return left_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  bool entered_ = false;
  bool saw_other_ = false;
  bool left_ = false;
};

TEST(LoggingConcurrentSinkTest, BlockedSinkDoesNotStallOtherThreadsAndRemovalWaits) {
  LoggingSeverity saved = LogMessage::GetLogToDebug();
  LogMessage::LogToDebug(LS_NONE);
  WaitingSink waiting;
  CapturingSink serial;  // one call at a time, as before
  LogMessage::AddLogToStream(&waiting, LS_INFO);
  LogMessage::AddLogToStream(&serial, LS_INFO);

  std::thread first([] { RTC_LOG(LS_INFO) << "first"; });
  waiting.WaitEntered();
  // The first thread is still inside its delivery; this one logs anyway.
  RTC_LOG(LS_INFO) << "other";
  LogMessage::RemoveLogToStream(&waiting);
  // Removal returned only after the delivery under way had ended.
  EXPECT_TRUE(waiting.left());
  first.join();
  LogMessage::RemoveLogToStream(&serial);
  LogMessage::LogToDebug(saved);

  EXPECT_TRUE(waiting.saw_other());
  ASSERT_EQ(serial.records.size(), 2u);
}

// A concurrent sink may remove itself from inside its own delivery.
class SelfRemovingSink : public LogSink {
 public:
  using LogSink::OnLogMessage;
  bool TakesConcurrentCalls() const override { return true; }
  void OnLogMessage(const std::string&, LoggingSeverity, const char*) override {
    ++calls;
    LogMessage::RemoveLogToStream(this);
  }
  void OnLogMessage(const std::string&) override {}
  std::atomic<int> calls{0};
};

TEST(LoggingConcurrentSinkTest, SinkRemovingItselfDoesNotWaitForItself) {
  LoggingSeverity saved = LogMessage::GetLogToDebug();
  LogMessage::LogToDebug(LS_NONE);
  SelfRemovingSink sink;
  LogMessage::AddLogToStream(&sink, LS_INFO);
  RTC_LOG(LS_INFO) << "one";
  RTC_LOG(LS_INFO) << "two";
  LogMessage::LogToDebug(saved);
  EXPECT_EQ(sink.calls, 1);
}

}  // namespace
}  // namespace rtc
