#include "support/service_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/service_control_client.h"

namespace zelk {
namespace test {
namespace {

constexpr int kIoTimeoutMs = 5000;

// A plain blocking exchange with a loopback port: send `request`, read until the peer
// closes or `stop` shows up. Bounded by poll time-outs.
std::string Exchange(int port, const std::string& request, const std::string& stop = "") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    for (int i = 0; i < 100; ++i) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, kIoTimeoutMs) <= 0)
        break;
      char buf[4096];
      ssize_t n = recv(fd, buf, sizeof(buf), 0);
      if (n <= 0)
        break;
      out.append(buf, static_cast<size_t>(n));
      if (!stop.empty() && out.find(stop) != std::string::npos)
        break;
    }
  }
  close(fd);
  return out;
}

bool CanConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

TEST(ServiceProcessTest, StartsComponentsAndReportsPorts) {
  ServiceProcess service;
  ASSERT_TRUE(service.Start({"ws", "https", "http:other"})) << service.error();
  EXPECT_GT(service.port("ws"), 0);
  EXPECT_GT(service.port("https"), 0);
  EXPECT_GT(service.port("other"), 0);
  EXPECT_EQ(service.port("nothing"), 0);
  EXPECT_EQ(service.ready_info()["kinds"]["other"].asString(), "http");
  struct stat st;
  EXPECT_EQ(stat(service.ca_path().c_str(), &st), 0);
  EXPECT_EQ(service.Url("wss", "ws", "/s"),
            "wss://localhost:" + std::to_string(service.port("ws")) + "/s");
}

TEST(ServiceProcessTest, ScriptedHttpAnswerAndRecord) {
  ServiceProcess service;
  ASSERT_TRUE(service.Start({"http"})) << service.error();
  Json::Value rule;
  rule["path"] = "/vt";
  rule["status"] = 404;
  rule["body"] = "none here";
  ASSERT_TRUE(service.Control("http/rule", rule)["ok"].asBool());

  std::string answer = Exchange(service.port("http"),
                                "GET /vt?a=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answer.compare(0, 22, "HTTP/1.1 404 Not Found"), 0) << answer;
  EXPECT_NE(answer.find("\r\n\r\nnone here"), std::string::npos) << answer;

  Json::Value reply = service.Control("http/requests");
  ASSERT_TRUE(reply["ok"].asBool()) << reply;
  ASSERT_EQ(reply["requests"].size(), 1u);
  EXPECT_EQ(reply["requests"][0]["query"].asString(), "a=1");
}

TEST(ServiceProcessTest, WebSocketUpgradeUsesTheStandardAcceptKey) {
  ServiceProcess service;
  ASSERT_TRUE(service.Start({"ws"})) << service.error();
  // The key and accept value of the example in RFC 6455, section 1.3.
  std::string answer = Exchange(service.port("ws"),
                                "GET /chat?token=t HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n"
                                "Connection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n",
                                "\r\n\r\n");
  EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 101"), 0) << answer;
  EXPECT_NE(answer.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
            std::string::npos)
      << answer;
  Json::Value wait;
  wait["what"] = "event";
  wait["event"] = "request";
  wait["timeout_ms"] = 2000;
  Json::Value reply = service.Control("ws/wait", wait);
  ASSERT_TRUE(reply["reached"].asBool()) << reply;
  EXPECT_EQ(reply["items"][0]["query"].asString(), "token=t");
}

TEST(ServiceProcessTest, FailuresAreReportedNotFatal) {
  ServiceProcess service;
  EXPECT_FALSE(service.Control("ports")["ok"].asBool());  // not started
  ASSERT_TRUE(service.Start({"ws"})) << service.error();
  Json::Value reply = service.Control("no/such/command");
  EXPECT_FALSE(reply["ok"].asBool());
  EXPECT_TRUE(reply["error"].isString());
  Json::Value bad;
  bad["mode"] = "sideways";
  EXPECT_FALSE(service.Control("ws/handshake", bad)["ok"].asBool());
  Json::Value wait;
  wait["method"] = "never";
  wait["timeout_ms"] = 100;
  reply = service.Control("ws/wait", wait);
  EXPECT_TRUE(reply["ok"].asBool());
  EXPECT_FALSE(reply["reached"].asBool());
}

TEST(ServiceProcessTest, StopEndsTheServiceAndIsRepeatable) {
  ServiceProcess service;
  ASSERT_TRUE(service.Start({"http"})) << service.error();
  int port = service.port("http");
  int control = service.control_port();
  ASSERT_TRUE(CanConnect(port));
  service.Stop();
  EXPECT_FALSE(service.running());
  EXPECT_FALSE(CanConnect(port));
  EXPECT_FALSE(ServiceControlClient(control).Call("ports", Json::Value())["ok"].asBool());
  service.Stop();
  ASSERT_TRUE(service.Start({"http"})) << service.error();  // usable again
}

TEST(ServiceProcessTest, UnknownComponentFailsToStart) {
  ServiceProcess service;
  EXPECT_FALSE(service.Start({"gopher"}));
  EXPECT_FALSE(service.running());
  EXPECT_FALSE(service.error().empty());
}

}  // namespace
}  // namespace test
}  // namespace zelk
