#include "sdk/sdk_base/mrl_action_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/json_helpers.h"
#include "rtc_base/fake_clock.h"
#include "api/scoped_refptr.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/sdk_base/mrl_common.h"

namespace zelk {
namespace {

// The fake clock stands still at its fixed date.
constexpr int64_t kNowMs = rtc::FakeClock::kStartUtcMs;

class RecordingChannel : public MrlReportChannel {
 public:
  bool SendData(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mu);
    texts.push_back(text);
    return true;
  }
  bool SendJsonData(const Json::Value& value) override { return SendData(JsonValueToString(value)); }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(mu);
    return texts;
  }
  std::mutex mu;
  std::vector<std::string> texts;
};

class NetworkProvider : public ZELKCoreDeviceMetricsProvider {
 public:
  int GetAppCpu() override { return 0; }
  int32_t GetAppMemUsage() override { return 0; }
  int GetSysCpu() override { return 0; }
  int GetMemUsage() override { return 0; }
  int GetWifiStrength() override { return 0; }
  std::string GetNetworkType() override { return "wifi"; }
  std::string GetVideoRenderStates(const std::string&, int32_t) override { return {}; }
};

class MrlActionUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetServerTimeOffset(0);
    actions_->SetCallId("call-1");
    actions_->SetMpcSessionId("mpc-9");
    actions_->SetDataChannel(&channel_);
  }
  void TearDown() override { actions_->SetDataChannel(nullptr); }

  Json::Value Sent(size_t i) {
    auto texts = channel_.Texts();
    EXPECT_LT(i, texts.size());
    Json::Value json;
    if (i < texts.size()) {
      EXPECT_TRUE(ParseJson(texts[i], &json));
    }
    return json;
  }

  rtc::ScopedFakeClock clock_;
  RecordingChannel channel_;
  rtc::scoped_refptr<MrlActionUtils> actions_ =
      rtc::scoped_refptr<MrlActionUtils>(new rtc::RefCountedObject<MrlActionUtils>());
};

TEST_F(MrlActionUtilsTest, SuccessActionIsGoldenCompactJsonWithStampsFromTheResult) {
  Json::Value options(Json::objectValue);
  options["stream"] = "s1";
  Json::Value result(Json::objectValue);
  result["sendTs"] = Json::Int64(1700000000001);
  result["receiveTs"] = Json::Int64(1700000000002);
  result["__rpc_id__"] = 42;
  actions_->SendActionSuccess("publish", options, result);
  ASSERT_EQ(channel_.Texts().size(), 1u);
  EXPECT_EQ(channel_.Texts()[0],
            "{\"action\":\"publish\",\"callId\":\"call-1\",\"eid\":\"\",\"errorCode\":0,"
            "\"options\":{\"mpcAck\":42,\"mpcSessionId\":\"mpc-9\",\"stream\":\"s1\"},"
            "\"receiveTs\":1700000000002,\"sendTs\":1700000000001,\"seq\":0,\"success\":1,"
            "\"ts\":1700000000000,\"type\":\"action\",\"vErrorCode\":0}");
}

TEST_F(MrlActionUtilsTest, ResultWithoutStampsOrIdUsesNowAndMinusOne) {
  actions_->SendActionFailure("subscribe", Json::Value(), -3, Json::Value());
  Json::Value json = Sent(0);
  EXPECT_EQ(json["sendTs"].asInt64(), kNowMs);
  EXPECT_EQ(json["receiveTs"].asInt64(), kNowMs);
  EXPECT_EQ(json["options"]["mpcAck"].asInt(), -1);
  EXPECT_EQ(json["success"].asInt(), 0);
  EXPECT_EQ(json["errorCode"].asInt(), -3);
}

TEST_F(MrlActionUtilsTest, ConsecutiveActionsCarryConsecutiveSequenceNumbersFromZero) {
  for (int i = 0; i < 3; ++i) actions_->SendLeaveRoomAction(0, -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Sent(i)["seq"].asUInt(), static_cast<unsigned>(i));
}

TEST_F(MrlActionUtilsTest, SequenceNumbersStayUniqueAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < kEach; ++i) actions_->SendLeaveRoomAction(0, -1);
    });
  }
  for (auto& t : threads) t.join();
  std::vector<bool> seen(kThreads * kEach, false);
  for (size_t i = 0; i < seen.size(); ++i) {
    const unsigned seq = Sent(i)["seq"].asUInt();
    ASSERT_LT(seq, seen.size());
    EXPECT_FALSE(seen[seq]) << seq;
    seen[seq] = true;
  }
}

TEST_F(MrlActionUtilsTest, LeaveReasonsAsText) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "active"}, {1, "evicted"}, {2, "room_close"}, {3, "recover_failed"}, {7, "none"},
      {-1, "none"}};
  for (size_t i = 0; i < cases.size(); ++i) {
    actions_->SendLeaveRoomAction(cases[i].first, 5);
    Json::Value json = Sent(i);
    EXPECT_EQ(json["action"].asString(), "leaveRoom");
    EXPECT_EQ(json["options"]["reason"].asString(), cases[i].second) << cases[i].first;
    EXPECT_EQ(json["sendTs"].asInt64(), kNowMs);
    EXPECT_EQ(json["receiveTs"].asInt64(), kNowMs);
  }
}

TEST_F(MrlActionUtilsTest, JoinRoomActionOnSuccessAndFailure) {
  MrlDeviceInfo device;
  device.hwProps = "hw";
  device.glVer = "gl3";
  device.supportBuiltInAEC = true;
  device.supportBuiltInNS = false;
  device.device = "box";
  device.platform = "linux";
  device.version = "1.0";
  device.ua = "ua";
  actions_->SetJoinInfo("10.0.0.1", "anchor", device);
  NetworkProvider provider;

  actions_->SendJoinRoomAction(0, kNowMs - 500, 480, 7);
  Json::Value ok = Sent(0);
  EXPECT_EQ(ok["success"].asInt(), 1);
  EXPECT_EQ(ok["errorCode"].asInt(), 0);
  EXPECT_EQ(ok["sendTs"].asInt64(), kNowMs - 500);
  EXPECT_EQ(ok["receiveTs"].asInt64(), kNowMs);
  EXPECT_EQ(ok["options"]["joinConsume"].asInt64(), 480);
  EXPECT_EQ(ok["options"]["mpcAck"].asInt(), 7);
  EXPECT_FALSE(ok["options"].isMember("network"));  // no provider
  EXPECT_EQ(ok["options"]["role"].asString(), "anchor");
  EXPECT_EQ(ok["options"]["ip"].asString(), "10.0.0.1");
  EXPECT_TRUE(ok["options"]["supportBuiltInAEC"].asBool());
  EXPECT_FALSE(ok["options"]["supportBuiltInNS"].asBool());
  EXPECT_EQ(ok["options"]["platform"].asString(), "linux");

  actions_->SetDeviceMetricsProvider(&provider);
  actions_->SendJoinRoomAction(256, kNowMs - 500, 480, -1);
  Json::Value failed = Sent(1);
  EXPECT_EQ(failed["success"].asInt(), 0);
  EXPECT_EQ(failed["errorCode"].asInt(), -1);
  EXPECT_EQ(failed["options"]["joinConsume"].asInt64(), 0);
  EXPECT_EQ(failed["options"]["network"].asString(), "wifi");
  actions_->SetDeviceMetricsProvider(nullptr);
}

TEST_F(MrlActionUtilsTest, WithoutChannelActionsAreDroppedNotQueued) {
  actions_->SetDataChannel(nullptr);
  actions_->SendLeaveRoomAction(0, -1);
  actions_->SetDataChannel(&channel_);
  EXPECT_TRUE(channel_.Texts().empty());
  actions_->SendLeaveRoomAction(0, -1);
  ASSERT_EQ(channel_.Texts().size(), 1u);
  // The dropped action still took its number.
  EXPECT_EQ(Sent(0)["seq"].asUInt(), 1u);
}

}  // namespace
}  // namespace zelk
