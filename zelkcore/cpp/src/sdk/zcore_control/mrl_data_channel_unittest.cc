#include "sdk/zcore_control/mrl_data_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json_helpers.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"
#include "sdk/zcore_webrtc/mrl_peer_test_env.h"

namespace zelk {
namespace {

constexpr char kToken[] = "tok-5d41402abc4b2a76b9719d911017c592";

// Every log line, to show the token never appears in one.
class LineSink : public rtc::LogSink {
 public:
  using rtc::LogSink::OnLogMessage;
  void OnLogMessage(const std::string& msg, rtc::LoggingSeverity, const char*) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (msg.find(kToken) != std::string::npos) ++token_lines_;
  }
  void OnLogMessage(const std::string&) override {}
  int token_lines() {
    std::lock_guard<std::mutex> lock(mu_);
    return token_lines_;
  }

 private:
  std::mutex mu_;
  int token_lines_ = 0;
};

// Waits on the wall clock, so that it also works under the fake clock.
bool WaitReal(const std::function<bool()>& cond, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

class MrlDataChannelTest : public ::testing::Test {
 protected:
  void StartEnv() {
    std::string error;
    ASSERT_TRUE(env_.Start(&error, {"media", "http"})) << error;
    rtc::LogMessage::AddLogToStream(&sink_, rtc::LS_VERBOSE);
    RunOnEngine([this] {
      channel_ = std::make_unique<MrlDataChannel>();
      Json::Value params;
      params["token"] = kToken;
      params["app_id"] = "app1";
      params["room_id"] = "room1@app1";
      channel_->SetRequestParams(params);
    });
  }
  void TearDown() override {
    if (env_.thread()) RunOnEngine([this] { channel_.reset(); });
    rtc::LogMessage::RemoveLogToStream(&sink_);
    EXPECT_EQ(sink_.token_lines(), 0);
  }
  std::string Url(const std::string& component) {
    return "http://127.0.0.1:" + std::to_string(env_.service().port(component)) + "/dc";
  }
  // Runs `f` on the engine thread as a posted task and waits for it: an
  // invoke could run inside a blocking call the thread is making (a peer
  // connection closing) and step on it.
  template <class T>
  T OnEngine(std::function<T()> f) {
    std::promise<T> result;
    env_.thread()->PostTask(RTC_FROM_HERE, [&result, &f] { result.set_value(f()); });
    return result.get_future().get();
  }
  void RunOnEngine(std::function<void()> f) {
    OnEngine<bool>([&f] {
      f();
      return true;
    });
  }
  int Attempts() {
    return OnEngine<int>([this] { return channel_->connect_attempts(); });
  }
  bool Pending() {
    return OnEngine<bool>([this] { return channel_->reconnect_pending(); });
  }
  int OffersAt(const std::string& component) {
    Json::Value filter;
    filter["path"] = "/dc*";
    if (component == "http") {
      return static_cast<int>(env_.service().Control("http/requests", Json::Value())["requests"].size());
    }
    filter["event"] = "http_offer";
    return static_cast<int>(env_.service().Control("media/events", filter)["items"].size());
  }
  std::vector<std::string> ReceivedTexts() {
    Json::Value items = env_.service().Control("media/messages", Json::Value())["items"];
    std::vector<std::string> texts;
    for (const auto& item : items) texts.push_back(item["text"].asString());
    return texts;
  }

  // The server ends the channel with the control command `close`.
  void ServerCloseReconnectsAndTheCacheFollows(const char* close) {
    StartEnv();
    RunOnEngine([this] { channel_->Connect(Url("media")); });
    channel_->SendData("first");
    ASSERT_TRUE(WaitReal([this] { return ReceivedTexts().size() >= 1; }));
    ASSERT_TRUE(env_.service().Control(close, Json::Value())["ok"].asBool());
    ASSERT_TRUE(WaitReal([this] { return Pending(); }));
    channel_->SendData("while down");
    // The reconnect comes 5 s later (real time here: ICE must run).
    ASSERT_TRUE(WaitReal([this] { return Attempts() == 2; }, 15000));
    ASSERT_TRUE(WaitReal([this] { return ReceivedTexts().size() >= 2; }));
    std::vector<std::string> texts = ReceivedTexts();
    EXPECT_EQ(texts.back(), "while down");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("while down")), 1);
  }

  LineSink sink_;
  test::PeerTestEnv env_;
  std::unique_ptr<MrlDataChannel> channel_;
};

TEST_F(MrlDataChannelTest, TextsSentBeforeTheAnswerArriveOnceOldestFirst) {
  StartEnv();
  Json::Value options;
  options["echo"] = false;
  options["delay_ms"] = 300;  // the answer comes after the first texts
  ASSERT_TRUE(env_.service().Control("media/options", options)["ok"].asBool());
  RunOnEngine([this] {
    channel_->Connect(Url("media"));
    channel_->SendData("a1");
    channel_->SendJsonData(Json::Value("a2"));
  });
  // From another thread, too.
  channel_->SendData("a3");
  ASSERT_TRUE(WaitReal([this] { return ReceivedTexts().size() >= 3; })) << ReceivedTexts().size();
  channel_->SendData("b1");
  ASSERT_TRUE(WaitReal([this] { return ReceivedTexts().size() >= 4; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ReceivedTexts(), (std::vector<std::string>{"a1", "\"a2\"", "a3", "b1"}));

  // The offer body carried the parameters.
  Json::Value filter;
  filter["event"] = "http_offer";
  Json::Value offers = env_.service().Control("media/events", filter)["items"];
  ASSERT_EQ(offers.size(), 1u);
  // Compared, not printed: the token is a secret even in a test.
  EXPECT_TRUE(offers[0]["params"]["token"].asString() == kToken)
      << "the token did not reach the server";
  EXPECT_EQ(offers[0]["params"]["app_id"].asString(), "app1");
  EXPECT_FALSE(Pending());
  EXPECT_EQ(Attempts(), 1);
}

TEST_F(MrlDataChannelTest, ServerClosingTheChannelReconnectsAndTheCacheFollows) {
  ServerCloseReconnectsAndTheCacheFollows("media/close");
}

// The server closes only the channel (a stream reset): the connection stays.
TEST_F(MrlDataChannelTest, ServerClosingTheStreamReconnectsAndTheCacheFollows) {
  ServerCloseReconnectsAndTheCacheFollows("media/close_channel");
}

// Failures of the offer exchange, each on the fake clock: exactly one
// reconnect, 5 s after the failure, and none once disconnected.
struct FailureCase {
  const char* name;
  Json::Value rule;
  int advance_to_fail_ms;  // the HTTP time-out needs time to pass
};

class MrlDataChannelFailureTest : public MrlDataChannelTest {};

TEST_F(MrlDataChannelFailureTest, EachFailureReconnectsOnceAfterFiveSeconds) {
  rtc::ScopedFakeClock clock;
  StartEnv();
  auto rule = [](const char* key, Json::Value value) {
    Json::Value r;
    r["path"] = "/dc*";
    r[key] = value;
    return r;
  };
  const std::vector<FailureCase> cases = {
      {"HTTP status 500", rule("status", 500), 0},
      {"not JSON", rule("body", "not json"), 0},
      {"no sdp", rule("body", "{\"answer\":1}"), 0},
      {"empty sdp", rule("body", "{\"sdp\":\"\"}"), 0},
      {"connection closed unanswered", rule("drop", "fin"), 0},
      {"connection reset", rule("drop", "reset"), 0},
      {"time-out", rule("no_answer", true), MrlDataChannel::kOfferTimeoutMs},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(env_.service().Control("http/clear_rules", Json::Value())["ok"].asBool());
    ASSERT_TRUE(env_.service().Control("http/rule", c.rule)["ok"].asBool());
    const int before = Attempts();
    const int offers_before = OffersAt("http");
    RunOnEngine([this] { channel_->Connect(Url("http")); });
    ASSERT_EQ(Attempts(), before + 1);
    if (c.advance_to_fail_ms > 0) {
      // The time-out counts from the request, so it must be under way first.
      ASSERT_TRUE(WaitReal([&] { return OffersAt("http") > offers_before; }));
      clock.AdvanceTime(c.advance_to_fail_ms);
    }
    ASSERT_TRUE(WaitReal([this] { return Pending(); }));
    clock.AdvanceTime(MrlDataChannel::kReconnectDelayMs - 1);
    EXPECT_EQ(Attempts(), before + 1);
    clock.AdvanceTime(1);
    ASSERT_TRUE(WaitReal([&] { return Attempts() == before + 2; }));
    // The new attempt fails the same way; a Disconnect while its reconnect
    // is pending ends it all.
    if (c.advance_to_fail_ms > 0) {
      ASSERT_TRUE(WaitReal([&] { return OffersAt("http") > offers_before + 1; }));
      clock.AdvanceTime(c.advance_to_fail_ms);
    }
    ASSERT_TRUE(WaitReal([this] { return Pending(); }));
    RunOnEngine([this] { channel_->Disconnect(); });
    clock.AdvanceTime(MrlDataChannel::kReconnectDelayMs * 3);
    EXPECT_EQ(Attempts(), before + 2);
  }
}

TEST_F(MrlDataChannelFailureTest, EngineThreadRunsWhileTheServerStalls) {
  rtc::ScopedFakeClock clock;
  StartEnv();
  Json::Value rule;
  rule["path"] = "/dc*";
  rule["no_answer"] = true;
  ASSERT_TRUE(env_.service().Control("http/rule", rule)["ok"].asBool());
  RunOnEngine([this] { channel_->Connect(Url("http")); });
  ASSERT_TRUE(WaitReal([&] { return OffersAt("http") > 0; }));
  // The exchange is under way: posted work still runs on the engine thread.
  std::atomic<bool> ran{false};
  env_.thread()->PostTask(RTC_FROM_HERE, [&ran] { ran = true; });
  EXPECT_TRUE(WaitReal([&] { return ran.load(); }, 2000));
  EXPECT_FALSE(Pending());
  RunOnEngine([this] { channel_->Disconnect(); });
}

TEST_F(MrlDataChannelFailureTest, CacheIsBoundedOldestDropped) {
  rtc::ScopedFakeClock clock;
  StartEnv();
  RunOnEngine([this] {
    for (size_t i = 0; i < MrlDataChannel::kMaxCachedMessages + 5; ++i) {
      channel_->SendData("m" + std::to_string(i));
    }
  });
  ASSERT_TRUE(WaitReal([this] {
    return OnEngine<uint64_t>([this] { return channel_->dropped_count(); }) == 5;
  }));
  EXPECT_EQ(OnEngine<size_t>([this] { return channel_->cached_count(); }),
            MrlDataChannel::kMaxCachedMessages);
  // Bytes bound it too.
  const std::string big(MrlDataChannel::kMaxCachedBytes / 2 + 1, 'x');
  channel_->SendData(big);
  channel_->SendData(big);
  ASSERT_TRUE(WaitReal([this] {
    return OnEngine<size_t>([this] { return channel_->cached_count(); }) == 1;
  }));
}

}  // namespace
}  // namespace zelk
