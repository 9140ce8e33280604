#include "sdk/sdk_base/mrl_log_reporter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json_helpers.h"
#include "api/scoped_refptr.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace {

class RecordingChannel : public MrlReportChannel {
 public:
  bool SendData(const std::string& text) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      texts_.push_back(text);
    }
    // The real channel logs reported lines of its own while it sends.
    if (log_on_send_) ZLOG_REPORT(LS_INFO, rtc::kLogModuleData, rtc::kLogTypeKernal) << "sent";
    return true;
  }
  bool SendJsonData(const Json::Value& value) override { return SendData(JsonValueToString(value)); }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(mu_);
    return texts_;
  }
  bool log_on_send_ = false;

 private:
  std::mutex mu_;
  std::vector<std::string> texts_;
};

class RecordingCallback : public ZELKCoreLogCallback {
 public:
  explicit RecordingCallback(bool verbose) : verbose_(verbose) {}
  bool IsVerboseLogEnabled() override { return verbose_; }
  void OnLog(const std::string& text, int level, const std::string& tag) override {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back({text, level, tag});
  }
  struct Line {
    std::string text;
    int level;
    std::string tag;
  };
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
  }

 private:
  const bool verbose_;
  std::mutex mu_;
  std::vector<Line> lines_;
};

class MrlLogReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_debug_ = rtc::LogMessage::GetLogToDebug();
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
    rtc::LogMessage::AddLogToStream(reporter_.get(), rtc::LS_INFO);
  }
  void TearDown() override {
    rtc::LogMessage::RemoveLogToStream(reporter_.get());
    reporter_->SetDataChannel(nullptr);
    reporter_->SetLogCallback(nullptr);
    rtc::LogMessage::LogToDebug(saved_debug_);
  }
  // "log_report_thread" has run every upload posted before this call.
  void DrainUploads(MrlReportChannel* channel) { reporter_->SetDataChannel(channel); }

  rtc::LoggingSeverity saved_debug_;
  rtc::scoped_refptr<MrlLogReporter> reporter_ =
      rtc::scoped_refptr<MrlLogReporter>(new rtc::RefCountedObject<MrlLogReporter>());
};

TEST(MrlLogReporterJsonTest, SdkLogRecordIsGoldenCompactJson) {
  EXPECT_EQ(MrlLogReporter::BuildSdkLogJson("line\n", 2, 0x21, 3, 1700000000123),
            "{\"extend\":{\"tag\":\"sdk\"},\"level\":2,\"log\":\"line\\n\",\"module\":33,"
            "\"structure\":3,\"ts\":1700000000123,\"type\":\"sdklog\"}");
}

TEST_F(MrlLogReporterTest, ReportedRecordsBeforeTheChannelAreDroppedLaterOnesSent) {
  RecordingChannel channel;
  ZLOG_REPORT(LS_INFO, rtc::kLogModuleJoin, rtc::kLogTypeKernal) << "before channel";
  DrainUploads(nullptr);
  DrainUploads(&channel);
  ZLOG_REPORT(LS_VERBOSE, rtc::kLogModuleJoin, rtc::kLogTypeKernal) << "after channel";
  ZLOG(LS_WARNING) << "plain line";
  DrainUploads(&channel);
  auto texts = channel.Texts();
  ASSERT_EQ(texts.size(), 1u);
  Json::Value json;
  ASSERT_TRUE(ParseJson(texts[0], &json));
  EXPECT_EQ(json["type"].asString(), "sdklog");
  // Uploaded whatever the sink's level: verbose is below its info minimum.
  EXPECT_EQ(json["level"].asInt(), rtc::LS_VERBOSE);
  EXPECT_EQ(json["module"].asUInt(), rtc::kLogModuleJoin);
  EXPECT_EQ(json["structure"].asUInt(), rtc::kLogTypeKernal);
  EXPECT_NE(json["log"].asString().find("after channel"), std::string::npos);
}

TEST_F(MrlLogReporterTest, LinesTheUploadPathLogsAreNotUploadedAgain) {
  RecordingChannel channel;
  channel.log_on_send_ = true;
  DrainUploads(&channel);
  ZLOG_REPORT(LS_INFO, rtc::kLogModuleJoin, rtc::kLogTypeKernal) << "one line";
  // Several rounds: a loop would keep adding records.
  for (int i = 0; i < 5; ++i) DrainUploads(&channel);
  EXPECT_EQ(channel.Texts().size(), 1u);
}

TEST_F(MrlLogReporterTest, CallbackFilter) {
  struct Case {
    const char* name;
    bool native_log;
    bool verbose;
    bool engine_line;
    bool delivered;
  };
  const Case cases[] = {
      {"native logs off", false, true, true, false},
      {"engine line", true, false, true, true},
      {"other line, not verbose", true, false, false, false},
      {"other line, verbose", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCallback callback(c.verbose);
    reporter_->SetNativeLogEnabled(c.native_log);
    reporter_->SetLogCallback(&callback);
    if (c.engine_line) {
      ZLOG(LS_ERROR) << "the line";
    } else {
      RTC_LOG(LS_ERROR) << "the line";
    }
    reporter_->SetLogCallback(nullptr);
    auto lines = callback.Lines();
    ASSERT_EQ(lines.size(), c.delivered ? 1u : 0u);
    if (c.delivered) {
      EXPECT_EQ(lines[0].level, rtc::LS_ERROR);
      EXPECT_EQ(lines[0].tag, "ZELKCore");
      EXPECT_NE(lines[0].text.find("the line"), std::string::npos);
    }
  }
}

TEST_F(MrlLogReporterTest, SeverityAboveFourIsCappedForTheCallback) {
  RecordingCallback callback(true);
  reporter_->SetNativeLogEnabled(true);
  reporter_->SetLogCallback(&callback);
  reporter_->OnLogMessage("x zelkcore: y", static_cast<rtc::LoggingSeverity>(7));
  reporter_->OnLogMessage("x zelkcore: y", rtc::LS_ERROR);
  reporter_->SetLogCallback(nullptr);
  auto lines = callback.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, 4);
  EXPECT_EQ(lines[1].level, 3);
}

// The application's callback waits on a thread that is itself logging: no
// lock of the engine may be held around it.
class BlockingCallback : public ZELKCoreLogCallback {
 public:
  bool IsVerboseLogEnabled() override { return false; }
  void OnLog(const std::string& text, int, const std::string&) override {
    if (text.find("trigger") == std::string::npos) {
      std::lock_guard<std::mutex> lock(mu_);
      other_seen_ = true;
      cv_.notify_all();
      return;
    }
    std::thread other([] { ZLOG(LS_INFO) << "from the other thread"; });
    std::unique_lock<std::mutex> lock(mu_);
    returned_ = cv_.wait_for(lock, std::chrono::seconds(10), [this] { return other_seen_; });
    lock.unlock();
    other.join();
  }
  bool returned() {
    std::lock_guard<std::mutex> lock(mu_);
    return returned_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool other_seen_ = false;
  bool returned_ = false;
};

TEST_F(MrlLogReporterTest, CallbackMayWaitOnAThreadThatLogs) {
  BlockingCallback callback;
  reporter_->SetNativeLogEnabled(true);
  reporter_->SetLogCallback(&callback);
  ZLOG(LS_INFO) << "trigger";
  reporter_->SetLogCallback(nullptr);
  EXPECT_TRUE(callback.returned());
}

// Clearing the callback returns only once a call under way has ended, so the
// application may free it right after.
class SlowCallback : public ZELKCoreLogCallback {
 public:
  bool IsVerboseLogEnabled() override { return true; }
  void OnLog(const std::string&, int, const std::string&) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      entered_ = true;
    }
    cv_.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(mu_);
    finished_ = true;
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
  }
  bool finished() {
    std::lock_guard<std::mutex> lock(mu_);
    return finished_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool finished_ = false;
};

TEST_F(MrlLogReporterTest, ClearingTheCallbackWaitsForACallUnderWay) {
  SlowCallback callback;
  reporter_->SetNativeLogEnabled(true);
  reporter_->SetLogCallback(&callback);
  std::thread logger([] { RTC_LOG(LS_INFO) << "slow"; });
  callback.WaitEntered();
  reporter_->SetLogCallback(nullptr);
  EXPECT_TRUE(callback.finished());
  logger.join();
}

}  // namespace
}  // namespace zelk
