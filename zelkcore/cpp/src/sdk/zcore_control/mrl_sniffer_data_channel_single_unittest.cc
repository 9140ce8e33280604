/*
 * Drives the single data channel against a local test service and checks what its observer is
 * told. The channel lives on the environment's engine thread, while the test thread steers the
 * service through Control and polls for results. Run posts a step to the engine thread and waits
 * for it, and OnEngine brings a value back the same way, so the recorder needs no lock. StartEnv
 * has to come first in each test, after the fake clock where one is used, and TearDown destroys
 * the channel on the thread that made it.
 */
#include "sdk/zcore_control/mrl_sniffer_data_channel_single.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json_helpers.h"
#include "rtc_base/event.h"
#include "rtc_base/fake_clock.h"
#include "sdk/zcore_webrtc/mrl_peer_test_env.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

namespace zelk {
namespace {

// Waits on the wall clock, so that it also works under the fake clock.
bool WaitReal(const std::function<bool()>& cond, int ms = 20000) {
  // The limit counts the sleeps only: 20000 ms is 2000 polls of 10 ms, and time spent inside the
  // condition comes on top. The check after the loop covers the last sleep.
  for (int waited = 0; waited < ms; waited += 10) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

struct Error {
  int code;
  std::string message;
};

// Everything the data channel reports, on the engine thread.
class Recorder : public MrlSnifferDataChannelObserver {
 public:
  void OnDataChannelOpen(const std::string&) override { ++opens; }
  void OnDataChannelClosed() override { ++closes; }
  void OnDataChannelError(int code, const std::string& message) override {
    errors.push_back({code, message});
  }
  void OnDataChannelMessageReserved(const std::string& text, bool, int64_t) override {
    texts.push_back(text);
  }
  int opens = 0;
  int closes = 0;
  std::vector<Error> errors;
  std::vector<std::string> texts;
};

class MrlSnifferSingleDataChannelTest : public ::testing::Test {
 protected:
  void StartEnv() {
    std::string error;
    ASSERT_TRUE(env_.Start(&error, {"media", "http"})) << error;
    // Built inside the task because the channel takes the current thread as its own; on the test
    // thread its events would hop to the wrong place.
    Run([this] {
      channel_ = std::make_unique<MrlSnifferSingleDataChannel>();
      Json::Value params;
      params["platform"] = "linux";
      channel_->SetRequestParams(params);
      channel_->SetObserver(&recorder_);
    });
  }
  void TearDown() override {
    Run([this] { channel_.reset(); });
  }
  std::string Url(const std::string& component, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(env_.service().port(component)) + path;
  }
  // Posted, not invoked: an invoke would also run inside a blocking call the
  // engine thread makes (closing a peer connection), in the middle of a step.
  void Run(std::function<void()> f) {
    rtc::Event done;
    // Capturing by reference works because Run does not return before the event is set; a step
    // that takes over 30 s fails the test.
    env_.thread()->PostTask(RTC_FROM_HERE, [&] {
      f();
      done.Set();
    });
    ASSERT_TRUE(done.Wait(30000));
  }
  template <class T>
  T OnEngine(std::function<T()> f) {
    // Written on the engine thread and read only after Run has waited for it. T needs a default
    // value.
    T value{};
    Run([&] { value = f(); });
    return value;
  }
  size_t ErrorCount() {
    return OnEngine<size_t>([this] { return recorder_.errors.size(); });
  }
  int Requests() {
    return static_cast<int>(env_.service().Control("http/requests", Json::Value())["requests"].size());
  }

  test::PeerTestEnv env_;
  Recorder recorder_;
  std::unique_ptr<MrlSnifferSingleDataChannel> channel_;
};

// Bad answers of the probe server, each on the fake clock: one error each.
struct AnswerCase {
  const char* name;
  Json::Value rule;
  const char* message;  // "" for the HTTP error's own message
  // Fake time to pass once the request has arrived; 0 where the answer alone raises the error.
  int advance_ms;
};

TEST_F(MrlSnifferSingleDataChannelTest, EachBadAnswerRaisesOneError) {
  // Created before the environment, so its threads run on the fake clock from the start and the 8
  // s offer time-out passes in one step.
  rtc::ScopedFakeClock clock;
  StartEnv();
  auto rule = [](const char* key, Json::Value value) {
    Json::Value r;
    r["path"] = "/probe";
    r[key] = value;
    return r;
  };
  const std::vector<AnswerCase> cases = {
      {"HTTP status 500", rule("status", 500), "", 0},
      {"not JSON", rule("body", "not json"), "parse respond error", 0},
      {"code 1", rule("body", "{\"code\":1}"), "parse respond error", 0},
      {"no code", rule("body", "{\"data\":{\"sdp\":\"v=0\"}}"), "parse respond error", 0},
      {"no data", rule("body", "{\"code\":0}"), "get sdp failed", 0},
      {"empty sdp", rule("body", "{\"code\":0,\"data\":{\"sdp\":\"\"}}"), "get sdp failed", 0},
      {"time-out", rule("no_answer", true), "", MrlSnifferSingleDataChannel::kOfferTimeoutMs},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the path "/probe", so the rule of the previous case has to go first.
    ASSERT_TRUE(env_.service().Control("http/clear_rules", Json::Value())["ok"].asBool());
    ASSERT_TRUE(env_.service().Control("http/rule", c.rule)["ok"].asBool());
    // Errors pile up in the recorder over the cases, so each case checks for one more than before
    // instead of for one.
    const size_t before = ErrorCount();
    const int requests = Requests();
    Run([this] {
      // The peer of the previous case still exists after its error, and Connect does nothing while
      // it does. In the first case there is nothing to close.
      channel_->Close();
      channel_->Connect(Url("http", "/probe"));
    });
    // The clock moves only after the server has the request; otherwise the time-out could fire
    // before the request went out.
    ASSERT_TRUE(WaitReal([&] { return Requests() > requests; }));
    if (c.advance_ms > 0) clock.AdvanceTime(c.advance_ms);
    ASSERT_TRUE(WaitReal([&] { return ErrorCount() > before; }));
    // Leaves room for a wrong second error: one second of fake time for timers and 100 ms of real
    // time for the threads.
    clock.AdvanceTime(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(ErrorCount(), before + 1);
    const Error e = OnEngine<Error>([this] { return recorder_.errors.back(); });
    EXPECT_EQ(e.code, MrlSnifferSingleDataChannel::kErrorHttp);
    if (*c.message) {
      EXPECT_EQ(e.message, c.message);
    } else {
      EXPECT_FALSE(e.message.empty());
    }
  }
  // The offer body: the request parameters, "style" and the session.
  Json::Value request = env_.service().Control("http/requests", Json::Value())["requests"][0];
  EXPECT_EQ(request["method"].asString(), "POST");
  Json::Value body;
  ASSERT_TRUE(ParseJson(request["body"].asString(), &body));
  EXPECT_EQ(body["platform"].asString(), "linux");
  EXPECT_EQ(body["style"].asInt(), 1);
  EXPECT_EQ(body["session"]["type"].asString(), "offer");
  // An SDP offer describes its data channels in an "application" media section, so this shows the
  // stream was created before the offer.
  EXPECT_NE(body["session"]["sdp"].asString().find("m=application"), std::string::npos);
}

TEST_F(MrlSnifferSingleDataChannelTest, EngineThreadRunsWhileTheServerStallsAndCloseDropsIt) {
  rtc::ScopedFakeClock clock;
  StartEnv();
  Json::Value rule;
  rule["path"] = "/probe";
  rule["delay_ms"] = 300;
  rule["body"] = "{\"code\":1}";  // would raise an error if it were taken
  ASSERT_TRUE(env_.service().Control("http/rule", rule)["ok"].asBool());
  Run([this] { channel_->Connect(Url("http", "/probe")); });
  ASSERT_TRUE(WaitReal([&] { return Requests() > 0; }));
  std::atomic<bool> ran{false};
  env_.thread()->PostTask(RTC_FROM_HERE, [&ran] { ran = true; });
  EXPECT_TRUE(WaitReal([&] { return ran.load(); }, 2000));
  // The answer of a closed connection is dropped.
  Run([this] { channel_->Close(); });
  // Real time, twice the server's delay of 300 ms, so the answer has had time to come back. The 16
  // s of fake time after it then pass the 8 s time-out, and neither may raise an error.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  clock.AdvanceTime(MrlSnifferSingleDataChannel::kOfferTimeoutMs * 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(MrlSnifferSingleDataChannelTest, TextsBeforeTheOpeningWaitThenServerCloseRaises514Once) {
  StartEnv();
  Json::Value options;
  options["echo"] = false;
  options["delay_ms"] = 300;
  ASSERT_TRUE(env_.service().Control("media/options", options)["ok"].asBool());
  bool sent_now = true;
  Run([&] {
    channel_->Connect(Url("media", "/probe"));
    // Same task as Connect: the answer is handed over on this thread, so the channel cannot open
    // between the two calls and the text must be cached.
    sent_now = channel_->SendData("early");
    std::string label = channel_->label();
    channel_->Connect(Url("media", "/other"));  // a second Connect does nothing
    EXPECT_EQ(channel_->label(), label);
  });
  EXPECT_FALSE(sent_now);
  Json::Value filter;
  filter["what"] = "message";
  filter["timeout_ms"] = 15000;
  Json::Value got = env_.service().Control("media/wait", filter);
  ASSERT_TRUE(got["reached"].asBool());
  EXPECT_EQ(got["items"][0]["text"].asString(), "early");
  EXPECT_EQ(OnEngine<int>([this] { return recorder_.opens; }), 1);
  Run([&] { EXPECT_TRUE(channel_->SendData("late")); });
  // Counts only messages after "early", so the wait is met by "late" and not by the text already
  // seen.
  filter["since"] = got["items"][0]["seq"];
  ASSERT_TRUE(env_.service().Control("media/wait", filter)["reached"].asBool());
  Json::Value offers = env_.service().Control("media/events", [] {
    Json::Value f;
    f["event"] = "http_offer";
    return f;
  }());
  // One offer, and for "/probe", shows that the second Connect sent nothing.
  ASSERT_EQ(offers["items"].size(), 1u);
  EXPECT_EQ(offers["items"][0]["path"].asString(), "/probe");

  // The server closes the channel: 514, once.
  ASSERT_TRUE(env_.service().Control("media/close_channel", Json::Value())["ok"].asBool());
  ASSERT_TRUE(WaitReal([this] { return ErrorCount() == 1; }));
  Error e = OnEngine<Error>([this] { return recorder_.errors[0]; });
  EXPECT_EQ(e.code, MrlSnifferSingleDataChannel::kErrorChannelClosed);
  EXPECT_EQ(e.message, "data channel close");

  // After Close, the same close raises nothing.
  Run([this] {
    channel_->Close();
    channel_->Connect(Url("media", "/probe"));
  });
  // Waits for the server's view that the channel is open. The size is tested first because
  // getMemberNames()[0] needs a member to exist.
  ASSERT_TRUE(WaitReal([this] {
    Json::Value s = env_.service().Control("media/session", Json::Value());
    return s["channels"].size() == 1 && s["channels"][s["channels"].getMemberNames()[0]] == "open";
  }));
  Run([this] { channel_->Close(); });
  env_.service().Control("media/close_channel", Json::Value());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Still the one error from the first connection; the pause before gives a wrong second one time
  // to arrive.
  EXPECT_EQ(ErrorCount(), 1u);
}

// A peer that has no channel (here: no peer-connection factory) is not
// open: texts wait instead of failing in the peer.
TEST_F(MrlSnifferSingleDataChannelTest, PeerWithoutItsChannelIsNotOpen) {
  StartEnv();
  // Done on the engine thread before Connect, so the peer it creates finds no factory and reports
  // kErrorPeer.
  Run([] { ZcoreGlobalRtcResource::DestroyInstance(); });
  bool sent_now = true;
  Run([&] {
    channel_->Connect(Url("media", "/probe"));
    sent_now = channel_->SendData("waits");
  });
  EXPECT_FALSE(sent_now);
  // The failure does not empty the cache: the text stays until Close, or until a channel opens.
  EXPECT_EQ(OnEngine<size_t>([this] { return channel_->cached_count(); }), 1u);
  ASSERT_TRUE(WaitReal([this] { return ErrorCount() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The wait above accepts one or more errors; after the pause it must be exactly one.
  ASSERT_EQ(ErrorCount(), 1u);
  EXPECT_EQ(OnEngine<int>([this] { return recorder_.errors[0].code; }), MrlDCWebRTCPeer::kErrorPeer);
}

}  // namespace
}  // namespace zelk
