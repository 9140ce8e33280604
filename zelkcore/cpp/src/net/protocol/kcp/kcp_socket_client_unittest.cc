#include "net/protocol/kcp/kcp_socket_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtc_base/fake_clock.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "tests/service/kcp_node/kcp_node_process.h"

namespace zelk {
namespace {

constexpr int kWaitMs = 5000;

// Records the transport's signals in order.
class SignalRecorder : public sigslot::has_slots<> {
 public:
  void Attach(SignalTransport* t) {
    t->SignalConnected.connect(this, &SignalRecorder::OnConnected);
    t->SignalMessage.connect(this, &SignalRecorder::OnMessage);
    t->SignalDisconnect.connect(this, &SignalRecorder::OnDisconnect);
    t->SignalError.connect(this, &SignalRecorder::OnError);
    t->SignalClosed.connect(this, &SignalRecorder::OnClosed);
  }
  bool WaitFor(const std::string& event, int timeout_ms = kWaitMs) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      for (const std::string& e : events_) {
        if (e == event) return true;
      }
      return false;
    });
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }

 private:
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(e);
    cv_.notify_all();
  }
  void OnConnected(int code) { Add("connected " + std::to_string(code)); }
  void OnMessage(const std::string& text, bool binary) {
    Add("message " + text + (binary ? " binary" : ""));
  }
  void OnDisconnect(int code, const std::string& reason) {
    Add("disconnect " + std::to_string(code) + " " + reason);
  }
  void OnError(int code) { Add("error " + std::to_string(code)); }
  void OnClosed(int code) { Add("closed " + std::to_string(code)); }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

class KcpSocketClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(node_.Start(ZELK_KCP_NODE_PATH)); }
  std::string Url() { return "kcp://127.0.0.1:" + std::to_string(node_.port()) + "?token=t1"; }

  std::unique_ptr<KcpSocketClient> Connected(SignalRecorder* recorder) {
    auto transport = std::make_unique<KcpSocketClient>(Url());
    recorder->Attach(transport.get());
    transport->Connect(10000);
    EXPECT_TRUE(recorder->WaitFor("connected 0"));
    EXPECT_FALSE(node_.WaitForEvent("login").isNull());
    return transport;
  }

  KcpNodeProcess node_;
};

TEST_F(KcpSocketClientTest, WithoutClient) {
  KcpSocketClient transport(Url());
  EXPECT_FALSE(transport.IsConnected());
  EXPECT_EQ(-1, transport.Send("x", false));
  EXPECT_FALSE(transport.GetStats().has_value());
  transport.Disconnect();
}

TEST_F(KcpSocketClientTest, MessagesBothWaysAndDisconnect) {
  SignalRecorder recorder;
  auto transport = Connected(&recorder);
  EXPECT_TRUE(transport->IsConnected());
  EXPECT_EQ(0, transport->Send("{\"id\":1}", /*binary=*/true));
  EXPECT_EQ("{\"id\":1}", node_.WaitForEvent("message")["text"].asString());
  Json::Value send;
  send["cmd"] = "send";
  send["text"] = "{\"method\":\"onNotify\"}";
  node_.Send(send);
  EXPECT_TRUE(recorder.WaitFor("message {\"method\":\"onNotify\"}"));

  std::optional<SignalLinkStats> stats = transport->GetStats();
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(SignalLinkStats::kProtocolKcp, stats->protocolType);
  EXPECT_GT(stats->receiveCount, 0);
  EXPECT_GT(stats->sendCount, 0);

  transport->Disconnect();
  EXPECT_FALSE(node_.WaitForEvent("logout").isNull());
  transport->Disconnect();
  EXPECT_EQ((std::vector<std::string>{"connected 0", "message {\"method\":\"onNotify\"}",
                                      "closed 0"}),
            recorder.events());
  EXPECT_FALSE(transport->IsConnected());
}

TEST_F(KcpSocketClientTest, ServerLogoutIsADisconnect) {
  SignalRecorder recorder;
  auto transport = Connected(&recorder);
  node_.Command("logout");
  EXPECT_TRUE(recorder.WaitFor("disconnect 415 kcp server close"));
  transport.reset();
  EXPECT_EQ((std::vector<std::string>{"connected 0", "disconnect 415 kcp server close"}),
            recorder.events());
}

TEST_F(KcpSocketClientTest, FailedLookupIsAnErrorOnly) {
  SignalRecorder recorder;
  KcpSocketClient transport("kcp://:9000?token=t1");
  recorder.Attach(&transport);
  transport.Connect(10000);
  EXPECT_TRUE(recorder.WaitFor("error 406"));
  transport.Disconnect();
  EXPECT_EQ((std::vector<std::string>{"error 406"}), recorder.events());
}

TEST_F(KcpSocketClientTest, LoginTimeoutIsErrorThenDisconnect) {
  node_.Command("silent");
  rtc::ScopedFakeClock clock;
  SignalRecorder recorder;
  KcpSocketClient transport(Url());
  recorder.Attach(&transport);
  transport.Connect(3000);
  clock.AdvanceTime(3001);
  EXPECT_TRUE(recorder.WaitFor("disconnect 409 kcp server close"));
  transport.Disconnect();
  EXPECT_EQ((std::vector<std::string>{"error 409", "disconnect 409 kcp server close"}),
            recorder.events());
}

TEST_F(KcpSocketClientTest, DetachedSignalsStaySilent) {
  SignalRecorder recorder;
  auto transport = Connected(&recorder);
  transport->DisconnectAllSignals();
  node_.Command("logout");
  EXPECT_FALSE(recorder.WaitFor("disconnect 415 kcp server close", 300));
  EXPECT_EQ((std::vector<std::string>{"connected 0"}), recorder.events());
}

TEST_F(KcpSocketClientTest, DestroyingAConnectedTransportLogsOut) {
  SignalRecorder recorder;
  auto transport = Connected(&recorder);
  transport.reset();
  EXPECT_FALSE(node_.WaitForEvent("logout").isNull());
}

TEST_F(KcpSocketClientTest, SecondConnectReplacesTheFirstClient) {
  SignalRecorder recorder;
  auto transport = Connected(&recorder);
  transport->Connect(10000);
  // The first client logged out before the second logged in.
  EXPECT_FALSE(node_.WaitForEvent("logout").isNull());
  EXPECT_FALSE(node_.WaitForEvent("login").isNull());
  EXPECT_TRUE(transport->IsConnected());
  transport.reset();
}

}  // namespace
}  // namespace zelk
