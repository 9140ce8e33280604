#include "net/http/httprequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "net/base/memory_stream.h"
#include "net/base/string_stream.h"
#include "net/http/asynchttprequest.h"
#include "net/http/socketpool.h"
#include "net/protocol/websocket/url.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/ssl_adapter.h"
#include "rtc_base/thread.h"
#include "support/service_process.h"

namespace zelk {
namespace {

struct Result {
  HttpErrorKind error = HE_DEFAULT;
  uint32_t status = 0;
  std::string reason;
  std::string body;
  std::string redirect;
  bool timed_out = false;
};

class HttpRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new test::ServiceProcess();
    ASSERT_TRUE(service_->Start({"http", "https", "https-wrong-name", "http:other", "https:tls-other"}))
        << service_->error();
    ASSERT_TRUE(rtc::SSLAdapter::SetTrustedCaFileForTesting(service_->ca_path()));
  }
  static void TearDownTestSuite() {
    rtc::SSLAdapter::SetTrustedCaFileForTesting("");
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(service_);
    ASSERT_TRUE(service_->Control("reset")["ok"].asBool());
  }

  static std::string UrlOf(const std::string& name, const std::string& path,
                           const std::string& host = "localhost") {
    bool secure = name.rfind("https", 0) == 0;
    return service_->Url(secure ? "https" : "http", name, path, host);
  }

  static void Rule(const std::string& server, Json::Value rule) {
    rule["server"] = server;
    Json::Value reply = service_->Control("http/rule", rule);
    ASSERT_TRUE(reply["ok"].asBool()) << reply.toStyledString();
  }
  static Json::Value Requests(const std::string& server) {
    Json::Value body;
    body["server"] = server;
    return service_->Control("http/requests", body)["requests"];
  }

  // One blocking exchange on this thread.
  static Result Fetch(const std::string& url, HttpMethod method = HM_GET,
                      const std::string& body = "", int timeout_ms = 5000) {
    Url parsed(url);
    HttpRequest request("test-agent");
    request.set_host(parsed.host());
    request.set_port(parsed.port());
    request.set_secure(parsed.secure());
    request.set_timeout(timeout_ms);
    request.request().method = method;
    request.request().path = parsed.FullPath();
    static std::string kept;
    kept = body;
    if (!body.empty()) {
      request.request().SetContent("application/json", std::make_unique<StringStream>(kept));
    }
    request.response().SetDocument(std::make_unique<MemoryStream>());
    request.Send();
    Result result;
    result.error = request.error();
    result.status = request.response().status;
    result.reason = request.response().reason;
    auto* document = static_cast<MemoryStream*>(request.response().document());
    if (document) result.body = document->ToString();
    result.redirect = request.response_redirect();
    result.timed_out = request.timed_out();
    return result;
  }

  static test::ServiceProcess* service_;
  rtc::AutoThread thread_;
};

test::ServiceProcess* HttpRequestTest::service_ = nullptr;

TEST_F(HttpRequestTest, TimeoutDefaults) {
  EXPECT_EQ(5000, HttpRequest::kDefaultTimeoutMs);
  EXPECT_EQ(5000, HttpRequest("a").timeout());
  EXPECT_EQ(30000, AsyncHttpRequest::kDefaultTimeoutMs);
}

TEST_F(HttpRequestTest, BodiesOverHttpAndHttps) {
  struct {
    const char* mode;
    const char* body;
  } modes[] = {{"length", "hello world"}, {"chunked", "chunked body of some length"},
               {"close", "body until the connection ends"}};
  for (const char* server : {"http", "https"}) {
    for (const auto& m : modes) {
      SCOPED_TRACE(std::string(server) + " " + m.mode);
      Json::Value rule;
      rule["path"] = "/b";
      rule["body"] = m.body;
      rule["body_mode"] = m.mode;
      rule["chunk_size"] = 4;
      rule["times"] = 1;
      Rule(server, rule);
      Result result = Fetch(UrlOf(server, "/b"));
      EXPECT_EQ(HE_NONE, result.error);
      EXPECT_EQ(200u, result.status);
      EXPECT_EQ(m.body, result.body);
    }
  }
}

TEST_F(HttpRequestTest, PostSendsItsBody) {
  for (const char* server : {"http", "https"}) {
    SCOPED_TRACE(server);
    Result result = Fetch(UrlOf(server, "/echo?x=1"), HM_POST, "{\"k\":\"v\"}");
    ASSERT_EQ(200u, result.status);
    Json::Value echo;
    ASSERT_TRUE(Json::Reader().parse(result.body, echo));
    EXPECT_EQ("POST", echo["method"].asString());
    EXPECT_EQ("{\"k\":\"v\"}", echo["body"].asString());
    Json::Value requests = Requests(server);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("/echo?x=1", requests[0]["target"].asString());
    EXPECT_EQ("HTTP/1.1", requests[0]["version"].asString());
  }
}

TEST_F(HttpRequestTest, RedirectKinds) {
  struct {
    const char* name;
    const char* location;
    const char* final_server;
    const char* final_path;
  } cases[] = {
      {"relative", "/final?q=1", "http", "/final"},
      {"relative path", "sub/final", "http", "/dir/sub/final"},
      {"absolute same host", "http://127.0.0.1:{port:http}/final", "http", "/final"},
      {"other port", "http://localhost:{port:other}/final", "other", "/final"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service_->Control("reset")["ok"].asBool());
    Json::Value rule;
    rule["path"] = "/dir/start";
    rule["status"] = 302;
    rule["location"] = c.location;
    Rule("http", rule);
    Result result = Fetch(UrlOf("http", "/dir/start", "127.0.0.1"));
    EXPECT_EQ(HE_NONE, result.error);
    EXPECT_EQ(200u, result.status);
    Json::Value requests = Requests(c.final_server);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(c.final_path, requests[requests.size() - 1]["path"].asString());
  }
}

TEST_F(HttpRequestTest, SameHostRedirectReusesTheConnection) {
  Json::Value rule;
  rule["path"] = "/a";
  rule["status"] = 302;
  rule["location"] = "/b";
  Rule("http", rule);
  Result result = Fetch(UrlOf("http", "/a", "127.0.0.1"));
  EXPECT_EQ(200u, result.status);
  Json::Value requests = Requests("http");
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ(requests[0]["conn"], requests[1]["conn"]);
  EXPECT_EQ(1, requests[1]["index"].asInt() - requests[0]["index"].asInt());
}

TEST_F(HttpRequestTest, ClosingAnswerMakesTheNextRequestOpenANewConnection) {
  Json::Value rule;
  rule["path"] = "/a";
  rule["status"] = 302;
  rule["location"] = "/b";
  rule["keep_alive"] = false;
  Rule("http", rule);
  Result result = Fetch(UrlOf("http", "/a", "127.0.0.1"));
  EXPECT_EQ(200u, result.status);
  Json::Value requests = Requests("http");
  ASSERT_EQ(2u, requests.size());
  EXPECT_NE(requests[0]["conn"], requests[1]["conn"]);
}

TEST_F(HttpRequestTest, HttpsRedirects) {
  struct {
    const char* name;
    const char* location;
    uint32_t status;
    bool ok;
  } cases[] = {
      // Another host of ours: its own name is the one verified.
      {"to another https host", "https://127.0.0.1:{port:tls-other}/x", 200, true},
      {"to a host with the wrong certificate", "https://localhost:{port:https-wrong-name}/x",
       500, false},
      // Never from TLS down to plain text: the 3xx is the result.
      {"https to http", "http://127.0.0.1:{port:http}/x", 302, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(service_->Control("reset")["ok"].asBool());
    Json::Value rule;
    rule["path"] = "/start";
    rule["status"] = 302;
    rule["location"] = c.location;
    Rule("https", rule);
    Result result = Fetch(UrlOf("https", "/start"));
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(c.ok, result.error == HE_NONE) << result.error;
  }
  EXPECT_EQ(0u, Requests("http").size());
}

class CompletionWatcher : public sigslot::has_slots<> {
 public:
  void OnComplete(HttpClient*, HttpErrorKind error) {
    done_ = true;
    error_ = error;
  }
  bool done_ = false;
  HttpErrorKind error_ = HE_DEFAULT;
};

// The name verified after a redirect to another host is that host's.
TEST_F(HttpRequestTest, CrossHostRedirectVerifiesTheNewName) {
  Json::Value rule;
  rule["path"] = "/start";
  rule["status"] = 302;
  rule["location"] = "https://127.0.0.1:{port:tls-other}/x";
  Rule("https", rule);

  rtc::PhysicalSocketServer ss;
  SslSocketFactory factory(&ss, "agent");
  factory.SetProxy(ProxySetting());
  factory.SetSslHostname("localhost");
  SocketPool pool(&factory);
  CompletionWatcher watcher;
  {
    HttpClient client("agent", &pool);
    client.set_ssl_factory(&factory);
    client.set_redirect_action(REDIRECT_ALWAYS);
    client.set_server(rtc::SocketAddress("localhost", service_->port("https")));
    client.request().path = "/start";
    client.response().SetDocument(std::make_unique<MemoryStream>());
    client.SignalHttpClientComplete.connect(&watcher, &CompletionWatcher::OnComplete);
    client.start();
    for (int i = 0; i < 500 && !watcher.done_; ++i) {
      thread_.ProcessMessages(0);
      ss.Wait(10, true);
    }
    ASSERT_TRUE(watcher.done_);
    EXPECT_EQ(HE_NONE, watcher.error_);
    EXPECT_EQ(200u, client.response().status);
    EXPECT_EQ(1u, client.redirects());
  }
  EXPECT_EQ("127.0.0.1", factory.ssl_hostname());
  EXPECT_EQ(1u, Requests("tls-other").size());
}

TEST_F(HttpRequestTest, WrongNameCertificateIsRefused) {
  Result result = Fetch(UrlOf("https-wrong-name", "/x"));
  EXPECT_NE(HE_NONE, result.error);
  EXPECT_EQ(500u, result.status);
  EXPECT_EQ(0u, Requests("https-wrong-name").size());
  Json::Value body;
  body["server"] = "https-wrong-name";
  body["what"] = "event";
  body["event"] = "tls_error";
  EXPECT_TRUE(service_->Control("http/wait", body)["reached"].asBool());
}

TEST_F(HttpRequestTest, DroppedConnectionIsRetriedOnce) {
  Json::Value rule;
  rule["path"] = "/p";
  rule["times"] = 1;
  rule["drop"] = "fin";
  Rule("http", rule);
  Result result = Fetch(UrlOf("http", "/p", "127.0.0.1"));
  EXPECT_EQ(HE_NONE, result.error);
  EXPECT_EQ(200u, result.status);
  EXPECT_EQ(2u, Requests("http").size());

  // Dropped twice: one retry only, then the error.
  rule["times"] = 2;
  Rule("http", rule);
  result = Fetch(UrlOf("http", "/p", "127.0.0.1"));
  EXPECT_EQ(HE_DISCONNECTED, result.error);
  EXPECT_EQ(500u, result.status);
}

TEST_F(HttpRequestTest, RefusedConnectionFailsAfterOneRetry) {
  Result result = Fetch("http://127.0.0.1:1/x");
  EXPECT_EQ(HE_CONNECT_FAILED, result.error);
  EXPECT_EQ(500u, result.status);
}

TEST_F(HttpRequestTest, TimeoutLeavesTheResetResponse) {
  for (const char* server : {"http", "https"}) {
    SCOPED_TRACE(server);
    Json::Value rule;
    rule["path"] = "/slow";
    rule["no_answer"] = true;
    Rule(server, rule);
    Result result = Fetch(UrlOf(server, "/slow"), HM_GET, "", 300);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(HE_NONE, result.error);
    EXPECT_EQ(500u, result.status);
    EXPECT_TRUE(result.reason.empty());
  }
}

TEST_F(HttpRequestTest, OversizeOrNegativeContentLengthIsRefused) {
  for (const char* length : {"99999999999", "-1", "9437184"}) {
    SCOPED_TRACE(length);
    Json::Value rule;
    rule["path"] = "/big";
    rule["times"] = 1;
    rule["body"] = "x";
    rule["content_length"] = length;
    Rule("http", rule);
    Result result = Fetch(UrlOf("http", "/big", "127.0.0.1"));
    EXPECT_EQ(HE_OVERFLOW, result.error);
    EXPECT_TRUE(result.body.empty());
  }
}

TEST_F(HttpRequestTest, SixthRedirectIsNotFollowed) {
  Json::Value rule;
  rule["path"] = "/loop";
  rule["status"] = 302;
  rule["location"] = "/loop";
  Rule("http", rule);
  Result result = Fetch(UrlOf("http", "/loop", "127.0.0.1"));
  EXPECT_EQ(HE_NONE, result.error);
  EXPECT_EQ(302u, result.status);
  EXPECT_EQ("/loop", result.redirect);
  EXPECT_EQ(6u, Requests("http").size());
}

TEST_F(HttpRequestTest, PostRedirectsFollowTheStatusRules) {
  struct {
    int status;
    const char* method;
    const char* body;
  } cases[] = {{302, "POST", "{\"a\":1}"}, {307, "POST", "{\"a\":1}"}, {303, "GET", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ASSERT_TRUE(service_->Control("reset")["ok"].asBool());
    Json::Value rule;
    rule["path"] = "/post";
    rule["status"] = c.status;
    rule["location"] = "/next";
    Rule("http", rule);
    Result result = Fetch(UrlOf("http", "/post", "127.0.0.1"), HM_POST, "{\"a\":1}");
    EXPECT_EQ(200u, result.status);
    Json::Value requests = Requests("http");
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(c.method, requests[1]["method"].asString());
    EXPECT_EQ(c.body, requests[1]["body"].asString());
  }
}

TEST_F(HttpRequestTest, InterimResponseIsFollowedByTheFinalOne) {
  Json::Value rule;
  rule["path"] = "/i";
  // Both in one write: the bytes after the interim answer must not be lost.
  rule["raw"] =
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  Rule("http", rule);
  Result result = Fetch(UrlOf("http", "/i", "127.0.0.1"), HM_GET, "", 2000);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(HE_NONE, result.error);
  EXPECT_EQ(200u, result.status);
  EXPECT_EQ("ok", result.body);
}

TEST_F(HttpRequestTest, HeadEndsAfterTheHeaders) {
  Json::Value rule;
  rule["path"] = "/h";
  rule["headers"]["Content-Length"] = "100";
  rule["body_mode"] = "none";
  Rule("http", rule);
  Result result = Fetch(UrlOf("http", "/h", "127.0.0.1"), HM_HEAD, "", 2000);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(HE_NONE, result.error);
  EXPECT_EQ(200u, result.status);
}

TEST_F(HttpRequestTest, LineBreaksInThePathAreRefused) {
  Result result = Fetch(UrlOf("http", "/a\r\nInjected: 1", "127.0.0.1"));
  EXPECT_EQ(HE_PROTOCOL, result.error);
  EXPECT_EQ(500u, result.status);
  EXPECT_EQ(0u, Requests("http").size());
}

// A request dispatched inside another's wait may not outlive the outer
// one's deadline: with the fake clock moved past the outer time-out, both end
// although the inner one asked for much longer.
TEST_F(HttpRequestTest, NestedRequestEndsByTheOuterDeadline) {
  Json::Value rule;
  rule["path"] = "/slow*";
  rule["no_answer"] = true;
  Rule("http", rule);
  rtc::ScopedFakeClock clock;
  auto worker = rtc::Thread::CreateWithSocketServer();
  ASSERT_TRUE(worker->Start());
  std::promise<Result> outer_done;
  std::promise<Result> inner_done;
  const std::string outer_url = UrlOf("http", "/slow-outer", "127.0.0.1");
  const std::string inner_url = UrlOf("http", "/slow-inner", "127.0.0.1");
  worker->PostTask(RTC_FROM_HERE, [&] { outer_done.set_value(Fetch(outer_url, HM_GET, "", 1000)); });
  Json::Value wait;
  wait["server"] = "http";
  wait["path"] = "/slow-outer";
  ASSERT_TRUE(service_->Control("http/wait", wait)["reached"].asBool());
  worker->PostTask(RTC_FROM_HERE, [&] { inner_done.set_value(Fetch(inner_url, HM_GET, "", 60000)); });
  wait["path"] = "/slow-inner";
  ASSERT_TRUE(service_->Control("http/wait", wait)["reached"].asBool());

  std::future<Result> outer = outer_done.get_future();
  std::future<Result> inner = inner_done.get_future();
  bool ended = false;
  for (int i = 0; i < 40 && !ended; ++i) {
    clock.AdvanceTime(100);
    ended = inner.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready;
  }
  ASSERT_TRUE(ended);
  ASSERT_EQ(std::future_status::ready, outer.wait_for(std::chrono::seconds(10)));
  EXPECT_TRUE(inner.get().timed_out);
  EXPECT_TRUE(outer.get().timed_out);
  worker->Stop();
}

}  // namespace
}  // namespace zelk
