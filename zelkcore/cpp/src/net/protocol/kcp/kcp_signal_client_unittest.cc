// The signal client over the KCP transport against the local service: its
// kcp component is kcp_node, built from the engine's own session.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/jsonrpc2/signal_client.h"
#include "net/protocol/kcp/kcp_socket_client.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"
#include "support/service_process.h"

namespace zelk {
namespace {

constexpr int kWaitMs = 10000;

// What the observer and the acks saw, from the owner thread, with waits.
class Log {
 public:
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(e);
    cv_.notify_all();
  }
  bool WaitFor(const std::string& prefix, int timeout_ms = kWaitMs) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      for (const std::string& e : events_) {
        if (e.compare(0, prefix.size(), prefix) == 0) return true;
      }
      return false;
    });
  }
  std::string Find(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mu_);
    for (const std::string& e : events_) {
      if (e.compare(0, prefix.size(), prefix) == 0) return e;
    }
    return "";
  }
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

class Observer : public SignalClientObserver {
 public:
  explicit Observer(Log* log) : log_(log) {}
  void OnConnectedCompleted(rtc::scoped_refptr<SignalClient>) override { log_->Add("connected"); }
  void OnDisconnect(rtc::scoped_refptr<SignalClient>, int code) override {
    log_->Add("disconnect " + std::to_string(code));
  }
  void OnConnectedError(rtc::scoped_refptr<SignalClient>, int code, const std::string&) override {
    log_->Add("error " + std::to_string(code));
  }
  void OnDataError(rtc::scoped_refptr<SignalClient>, int, const std::string&) override {}
  void OnNotify(rtc::scoped_refptr<SignalClient>, const std::string& method,
                const Json::Value& params, int seq) override {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    log_->Add("notify " + method + " " + std::to_string(seq) + " " + Json::writeString(w, params));
  }
  void OnHeartbeat(rtc::scoped_refptr<SignalClient>) override {}
  void OnSignalStatistics(const std::string& report) override { log_->Add("report " + report); }

 private:
  Log* log_;
};

class Ack : public SignalAck {
 public:
  Ack(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnAck(const Json::Value& value, int code) override {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    log_->Add("ack " + name_ + " " + std::to_string(code) + " " + Json::writeString(w, value));
  }

 private:
  Log* log_;
  std::string name_;
};

class KcpSignalClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("ZELK_KCP_NODE", ZELK_KCP_NODE_PATH, 1);
    owner_ = rtc::Thread::CreateWithSocketServer();
    owner_->SetName("ConnectClient", nullptr);
    ASSERT_TRUE(owner_->Start());
  }
  void TearDown() override {
    owner_->Invoke<void>(RTC_FROM_HERE, [this] {
      if (client_) {
        client_->Disconnect();
        client_->ClearObserver();
        client_ = nullptr;
      }
    });
    owner_->Stop();
  }

  void Connect(const std::vector<SignalEndpoint>& endpoints, int timeout_ms = 5000) {
    SignalClientConfig config;
    config.endpoints = endpoints;
    config.token = "tok&1 2";  // needs encoding in the query
    config.connect_timeout_ms = timeout_ms;
    owner_->Invoke<void>(RTC_FROM_HERE, [this, config] {
      client_ = SignalClient::Create(config);
      client_->SetObserver(&observer_);
      client_->Connect();
    });
  }

  void Emit(const std::string& method, const Json::Value& params) {
    owner_->Invoke<void>(RTC_FROM_HERE, [&] {
      client_->Emit(method, params,
                    rtc::scoped_refptr<SignalAck>(new rtc::RefCountedObject<Ack>(&log_, method)),
                    5000, 0);
    });
  }

  std::string KcpUrl() { return "kcp://127.0.0.1:" + std::to_string(service_.port("kcp")); }

  test::ServiceProcess service_;
  std::unique_ptr<rtc::Thread> owner_;
  Log log_;
  Observer observer_{&log_};
  rtc::scoped_refptr<SignalClient> client_;
};

TEST_F(KcpSignalClientTest, RequestResultAndNotification) {
  ASSERT_TRUE(service_.Start({"kcp"}, {"--no-ipv6"})) << service_.error();
  Json::Value rule;
  rule["server"] = "kcp";
  rule["method"] = "joinRoom";
  rule["result"]["sessionId"] = "s1";
  Json::Value note;
  note["method"] = "userJoined";
  note["params"]["userId"] = "u2";
  note["seq"] = 3;
  rule["push"].append(note);
  ASSERT_TRUE(service_.Control("ws/rule", rule)["ok"].asBool());

  Connect({SignalEndpoint(KcpUrl(), SignalTransport::kTypeKcp)});
  ASSERT_TRUE(log_.WaitFor("connected"));
  Json::Value params;
  params["roomId"] = "r1";
  Emit("joinRoom", params);
  ASSERT_TRUE(log_.WaitFor("ack joinRoom"));
  EXPECT_EQ("ack joinRoom 0 {\"__rpc_id__\":0,\"sessionId\":\"s1\"}", log_.Find("ack joinRoom"));
  ASSERT_TRUE(log_.WaitFor("notify userJoined"));
  EXPECT_EQ("notify userJoined 3 {\"userId\":\"u2\"}", log_.Find("notify userJoined"));

  // The node decoded the token the client encoded into the login text.
  Json::Value filter;
  filter["server"] = "kcp";
  filter["event"] = "request";
  Json::Value events = service_.Control("ws/events", filter)["events"];
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ("tok&1 2", events[0]["params"]["token"].asString());
  filter.removeMember("event");
  Json::Value messages = service_.Control("ws/messages", filter)["messages"];
  ASSERT_GE(messages.size(), 1u);
  EXPECT_EQ("joinRoom", messages[0]["method"].asString());

  // The link report carries the KCP figures.
  ASSERT_TRUE(log_.WaitFor("report "));
  EXPECT_NE(std::string::npos, log_.Find("report ").find("\"protocolType\":2"));
}

TEST_F(KcpSignalClientTest, RefusedKcpEndpointFallsBackToWebSocket) {
  ASSERT_TRUE(service_.Start({"kcp", "ws"}, {"--no-ipv6"})) << service_.error();
  Json::Value mode;
  mode["server"] = "kcp";
  mode["refuse"] = true;
  ASSERT_TRUE(service_.Control("kcp/mode", mode)["ok"].asBool());

  Connect({SignalEndpoint(KcpUrl(), SignalTransport::kTypeKcp),
           SignalEndpoint(service_.Url("ws", "ws", "/signal", "127.0.0.1"),
                          SignalTransport::kTypeWebSocket)});
  ASSERT_TRUE(log_.WaitFor("connected"));
  int type = owner_->Invoke<int>(RTC_FROM_HERE, [this] { return client_->current_protocol_type(); });
  EXPECT_EQ(SignalTransport::kTypeWebSocket, type);
  Emit("ping", Json::Value(Json::objectValue));
  ASSERT_TRUE(log_.WaitFor("ack ping"));
  EXPECT_EQ("ack ping 0 {\"__rpc_id__\":0,\"value\":\"pong\"}", log_.Find("ack ping"));
  // The KCP node saw the login it refused.
  Json::Value filter;
  filter["server"] = "kcp";
  filter["event"] = "request";
  EXPECT_EQ(1u, service_.Control("ws/events", filter)["events"].size());
  for (const std::string& e : log_.events()) EXPECT_EQ(std::string::npos, e.find("error "));
}

TEST_F(KcpSignalClientTest, SilentKcpEndpointTimesOutThenFallsBack) {
  ASSERT_TRUE(service_.Start({"kcp", "ws"}, {"--no-ipv6"})) << service_.error();
  Json::Value mode;
  mode["server"] = "kcp";
  mode["silent"] = true;
  ASSERT_TRUE(service_.Control("kcp/mode", mode)["ok"].asBool());
  Connect({SignalEndpoint(KcpUrl(), SignalTransport::kTypeKcp),
           SignalEndpoint(service_.Url("ws", "ws", "/signal", "127.0.0.1"),
                          SignalTransport::kTypeWebSocket)},
          /*timeout_ms=*/1000);
  // The login time-out of the config passes on the real clock.
  ASSERT_TRUE(log_.WaitFor("connected", 15000));
  int type = owner_->Invoke<int>(RTC_FROM_HERE, [this] { return client_->current_protocol_type(); });
  EXPECT_EQ(SignalTransport::kTypeWebSocket, type);
}

TEST_F(KcpSignalClientTest, DisconnectWhileConnectingLogsInNowhereElse) {
  ASSERT_TRUE(service_.Start({"kcp"}, {"--no-ipv6"})) << service_.error();
  // The first endpoint never answers: its login stays unanswered.
  int quiet = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t at_len = sizeof(at);
  ASSERT_EQ(0, ::bind(quiet, reinterpret_cast<sockaddr*>(&at), sizeof(at)));
  ASSERT_EQ(0, ::getsockname(quiet, reinterpret_cast<sockaddr*>(&at), &at_len));
  const std::string quiet_url = "kcp://127.0.0.1:" + std::to_string(ntohs(at.sin_port));
  Connect({SignalEndpoint(quiet_url, SignalTransport::kTypeKcp),
           SignalEndpoint(KcpUrl(), SignalTransport::kTypeKcp)});
  owner_->Invoke<void>(RTC_FROM_HERE, [this] { client_->Disconnect(); });
  // The closed link goes to the observer instead of to the next endpoint.
  ASSERT_TRUE(log_.WaitFor("disconnect 0"));

  // Only the next Connect opens the node, which then sees one login.
  owner_->Invoke<void>(RTC_FROM_HERE, [this] { client_->Connect(); });
  ASSERT_TRUE(log_.WaitFor("connected"));
  Json::Value filter;
  filter["server"] = "kcp";
  filter["event"] = "request";
  EXPECT_EQ(1u, service_.Control("ws/events", filter)["events"].size());
  ::close(quiet);
}

}  // namespace
}  // namespace zelk
