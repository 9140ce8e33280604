#include "net/http/mrl_http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/http/mrl_async_http_request.h"
#include "rtc_base/ssl_adapter.h"
#include "rtc_base/thread.h"
#include "support/service_process.h"

namespace zelk {
namespace {

struct Answer {
  int calls = 0;
  std::string body;
  MrlError error;
  std::string thread_name;
};

MrlHttpCallback Into(Answer* answer) {
  return [answer](const std::string& body, const MrlError& error) {
    ++answer->calls;
    answer->body = body;
    answer->error = error;
    rtc::Thread* current = rtc::Thread::Current();
    answer->thread_name = current ? current->name() : "";
  };
}

class FrontEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new test::ServiceProcess();
    ASSERT_TRUE(service_->Start({"http", "https"})) << service_->error();
    ASSERT_TRUE(rtc::SSLAdapter::SetTrustedCaFileForTesting(service_->ca_path()));
  }
  static void TearDownTestSuite() {
    MrlHttpClient::ReleaseHttpRequestThread();
    rtc::SSLAdapter::SetTrustedCaFileForTesting("");
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(service_);
    ASSERT_TRUE(service_->Control("reset")["ok"].asBool());
  }
  static std::string UrlOf(const std::string& server, const std::string& path) {
    return service_->Url(server, server, path, server == "https" ? "localhost" : "127.0.0.1");
  }
  static void Rule(const std::string& server, Json::Value rule) {
    rule["server"] = server;
    ASSERT_TRUE(service_->Control("http/rule", rule)["ok"].asBool());
  }
  static Json::Value Requests(const std::string& server = "http") {
    Json::Value body;
    body["server"] = server;
    return service_->Control("http/requests", body)["requests"];
  }
  static std::vector<std::string> HeaderNames(const Json::Value& request) {
    std::vector<std::string> names;
    for (const auto& pair : request["headers"]) names.push_back(pair[0].asString());
    return names;
  }
  static std::string Header(const Json::Value& request, const std::string& name) {
    for (const auto& pair : request["headers"]) {
      if (pair[0].asString() == name) return pair[1].asString();
    }
    return "<none>";
  }

  static test::ServiceProcess* service_;
};

test::ServiceProcess* FrontEndTest::service_ = nullptr;

TEST_F(FrontEndTest, ResultCodes) {
  struct {
    const char* name;
    bool post;
    int status;
    const char* body;
    int code;
    const char* message;
    const char* answer_body;
  } cases[] = {
      {"get ok", false, 200, "{\"token\":\"t\"}", 0, "", "{\"token\":\"t\"}"},
      {"post ok", true, 200, "{}", 0, "", "{}"},
      {"get empty ok", false, 200, "", 0, "", ""},
      {"get 404", false, 404, "missing", 404, "http requset failed: Not Found", ""},
      {"post 404", true, 404, "missing", 404, "http requset failed:Not Found", ""},
      {"get 204", false, 204, "", 204, "http requset failed: No Content", ""},
      {"post 503", true, 503, "", 503, "http requset failed:Service Unavailable", ""},
  };
  for (const char* server : {"http", "https"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(server) + " " + c.name);
      Json::Value rule;
      rule["path"] = "/r";
      rule["status"] = c.status;
      rule["body"] = c.body;
      rule["times"] = 1;
      Rule(server, rule);
      Answer answer;
      if (c.post) {
        MrlHttpClient::RequestPost(8000, UrlOf(server, "/r"), "{\"q\":1}", Into(&answer));
      } else {
        MrlHttpClient::RequestGet(8000, UrlOf(server, "/r"), Into(&answer));
      }
      ASSERT_EQ(1, answer.calls);
      EXPECT_EQ(c.code, answer.error.code);
      EXPECT_EQ(c.message, answer.error.message);
      EXPECT_EQ(c.answer_body, answer.body);
      EXPECT_EQ("HttpRequest", answer.thread_name);
    }
  }
}

TEST_F(FrontEndTest, TimeoutsAndFailedConnections) {
  Json::Value rule;
  rule["path"] = "/slow";
  rule["no_answer"] = true;
  Rule("http", rule);
  struct {
    bool post;
    std::string url;
    const char* message;
  } cases[] = {
      {false, UrlOf("http", "/slow"), "http requset failed: "},
      {true, UrlOf("http", "/slow"), "http requset failed:"},
      {false, "http://127.0.0.1:1/x", "http requset failed: "},
      {false, "ftp://127.0.0.1/x", "http requset failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Answer answer;
    if (c.post) {
      MrlHttpClient::RequestPost(300, c.url, "", Into(&answer));
    } else {
      MrlHttpClient::RequestGet(300, c.url, Into(&answer));
    }
    ASSERT_EQ(1, answer.calls);
    EXPECT_EQ(500, answer.error.code);
    EXPECT_EQ(c.message, answer.error.message);
    EXPECT_TRUE(answer.body.empty());
  }
}

TEST_F(FrontEndTest, HeaderOrderAndMerging) {
  Answer answer;
  MrlHttpClient::RequestPost(8000, UrlOf("http", "/p"), "", Into(&answer));
  MrlHttpClient::RequestGet(8000, UrlOf("http", "/g"), Into(&answer));
  MrlHttpHeaders headers = {{"Accept", "application/json"}, {"Content-Type", "text/plain"},
                            {"X-Id", "7"}};
  MrlHttpClient::RequestPost(8000, UrlOf("http", "/h"), "{\"a\":1}", headers, Into(&answer));
  Json::Value requests = Requests();
  ASSERT_EQ(3u, requests.size());

  EXPECT_EQ((std::vector<std::string>{"Accept", "Connection", "Content-Disposition",
                                      "Content-Length", "Content-Type", "Host", "User-Agent"}),
            HeaderNames(requests[0]));
  EXPECT_EQ("*/*", Header(requests[0], "Accept"));
  EXPECT_EQ("Keep-Alive", Header(requests[0], "Connection"));
  EXPECT_EQ("attachment", Header(requests[0], "Content-Disposition"));
  EXPECT_EQ("0", Header(requests[0], "Content-Length"));
  EXPECT_EQ("application/json", Header(requests[0], "Content-Type"));
  EXPECT_EQ("127.0.0.1:" + std::to_string(service_->port("http")), Header(requests[0], "Host"));
  EXPECT_EQ("Mozilla/5.0", Header(requests[0], "User-Agent"));
  EXPECT_EQ("POST", requests[0]["method"].asString());
  EXPECT_EQ("GET", requests[1]["method"].asString());
  EXPECT_EQ("POST", requests[2]["method"].asString());

  EXPECT_EQ((std::vector<std::string>{"Connection", "Content-Length", "Host", "User-Agent"}),
            HeaderNames(requests[1]));
  EXPECT_EQ("0", Header(requests[1], "Content-Length"));

  EXPECT_EQ("*/*,application/json", Header(requests[2], "Accept"));
  EXPECT_EQ("application/json", Header(requests[2], "Content-Type"));
  EXPECT_EQ("7", Header(requests[2], "X-Id"));
  EXPECT_EQ("{\"a\":1}", requests[2]["body"].asString());
}

TEST_F(FrontEndTest, InjectedLineBreaksAreRefusedBeforeSending) {
  Answer answer;
  MrlHttpHeaders headers = {{"X-Evil", "a\r\nInjected: yes"}};
  MrlHttpClient::RequestGet(8000, UrlOf("http", "/x"), "", headers, Into(&answer));
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(500, answer.error.code);
  MrlHttpClient::RequestGet(8000, UrlOf("http", "/x\r\nInjected:%20yes"), Into(&answer));
  ASSERT_EQ(2, answer.calls);
  EXPECT_EQ(500, answer.error.code);
  EXPECT_EQ(0u, Requests().size());
}

TEST_F(FrontEndTest, EmptyCallbackIsNotFatal) {
  MrlHttpClient::RequestGet(8000, UrlOf("http", "/x"), MrlHttpCallback());
  MrlHttpClient::RequestPost(8000, UrlOf("http", "/x"), "{}", MrlHttpCallback());
  EXPECT_EQ(2u, Requests().size());
}

TEST_F(FrontEndTest, RequestFromInsideACallback) {
  Answer inner;
  int outer_calls = 0;
  const std::string url = UrlOf("http", "/n");
  MrlHttpClient::RequestGet(8000, url, [&](const std::string&, const MrlError& error) {
    ++outer_calls;
    EXPECT_EQ(0, error.code);
    MrlHttpClient::RequestGet(8000, url, Into(&inner));
  });
  EXPECT_EQ(1, outer_calls);
  EXPECT_EQ(1, inner.calls);
  EXPECT_EQ(0, inner.error.code);
  EXPECT_EQ("HttpRequest", inner.thread_name);
}

TEST_F(FrontEndTest, ReleaseWhileOthersRequest) {
  std::atomic<int> calls{0};
  std::atomic<int> bad{0};
  std::vector<std::thread> callers;
  const std::string url = UrlOf("http", "/c");
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        int mine = 0;
        MrlHttpClient::RequestGet(8000, url, [&](const std::string&, const MrlError& error) {
          ++mine;
          if (error.code != 0 && error.code != 500) ++bad;
        });
        if (mine != 1) ++bad;
        ++calls;
      }
    });
  }
  for (int i = 0; i < 5; ++i) {
    MrlHttpClient::ReleaseHttpRequestThread();
    std::this_thread::yield();
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(20, calls.load());
  EXPECT_EQ(0, bad.load());
  // A release leaves the way open for a new thread.
  Answer answer;
  MrlHttpClient::RequestGet(8000, url, Into(&answer));
  EXPECT_EQ(0, answer.error.code);
  EXPECT_EQ("HttpRequest", MrlHttpClient::GetHttpRequestThread()->name());
}

class AsyncFrontEndTest : public FrontEndTest {
 protected:
  // Runs the owner thread's queue until `answer` got a call (bounded).
  void Pump(const Answer& answer, int max_ms = 5000) {
    for (int waited = 0; waited < max_ms && answer.calls == 0; waited += 20) {
      thread_.ProcessMessages(20);
    }
  }
  rtc::AutoThread thread_;
};

TEST_F(AsyncFrontEndTest, TimeoutDefault) {
  EXPECT_EQ(8000, MrlAsyncHttpRequest::kDefaultTimeoutMs);
  EXPECT_EQ(8000, MrlAsyncHttpRequest::EffectiveTimeout(0));
  EXPECT_EQ(8000, MrlAsyncHttpRequest::EffectiveTimeout(-5));
  EXPECT_EQ(1, MrlAsyncHttpRequest::EffectiveTimeout(1));
}

TEST_F(AsyncFrontEndTest, ResultCodesOnTheOwnerThread) {
  struct {
    bool post;
    int status;
    const char* body;
    int code;
    const char* message;
  } cases[] = {
      {false, 200, "{\"x\":1}", 200, ""},
      {true, 200, "", 200, ""},
      {false, 404, "", 404, "http requset failed: Not Found"},
      {true, 204, "", 204, "http requset failed: No Content"},
  };
  MrlAsyncHttpRequest request;
  for (const char* server : {"http", "https"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(server) + " " + std::to_string(c.status));
      Json::Value rule;
      rule["path"] = "/a";
      rule["status"] = c.status;
      rule["body"] = c.body;
      rule["times"] = 1;
      Rule(server, rule);
      Answer answer;
      int result = c.post ? request.Post(UrlOf(server, "/a"), "{}", {}, 8000, Into(&answer))
                          : request.Get(UrlOf(server, "/a"), "", {}, 8000, Into(&answer));
      EXPECT_EQ(0, result);
      Pump(answer);
      ASSERT_EQ(1, answer.calls);
      EXPECT_EQ(c.code, answer.error.code);
      EXPECT_EQ(c.message, answer.error.message);
      EXPECT_EQ(c.code == 200 ? c.body : "", answer.body);
      EXPECT_EQ(thread_.name(), answer.thread_name);
      request.Stop();
    }
  }
}

TEST_F(AsyncFrontEndTest, BusyRequestIsRefusedWithMinusOne) {
  Json::Value rule;
  rule["path"] = "/slow";
  rule["no_answer"] = true;
  Rule("http", rule);
  MrlAsyncHttpRequest request;
  Answer first;
  Answer second;
  EXPECT_EQ(0, request.Get(UrlOf("http", "/slow"), "", {}, 300, Into(&first)));
  EXPECT_EQ(-1, request.Get(UrlOf("http", "/slow"), "", {}, 300, Into(&second)));
  EXPECT_EQ(-1, request.Post(UrlOf("http", "/slow"), "", {}, 300, Into(&second)));
  Pump(first);
  ASSERT_EQ(1, first.calls);
  EXPECT_EQ(500, first.error.code);
  EXPECT_EQ("http requset failed: ", first.error.message);
  EXPECT_EQ(0, second.calls);
  // Still refused until stopped; allowed again after.
  EXPECT_EQ(-1, request.Get(UrlOf("http", "/x"), "", {}, 300, Into(&second)));
  request.Stop();
  EXPECT_EQ(0, request.Get(UrlOf("http", "/x"), "", {}, 8000, Into(&second)));
  Pump(second);
  EXPECT_EQ(1, second.calls);
  EXPECT_EQ(200, second.error.code);
}

TEST_F(AsyncFrontEndTest, StopBeforeTheAnswerMeansNoCallback) {
  Json::Value rule;
  rule["path"] = "/slow";
  rule["no_answer"] = true;
  Rule("http", rule);
  Answer answer;
  {
    MrlAsyncHttpRequest request;
    ASSERT_EQ(0, request.Get(UrlOf("http", "/slow"), "", {}, 8000, Into(&answer)));
    request.Stop();
    thread_.ProcessMessages(50);
    EXPECT_EQ(0, answer.calls);
    // Destroying a running one is a stop too.
    ASSERT_EQ(0, request.Get(UrlOf("http", "/slow"), "", {}, 8000, Into(&answer)));
  }
  thread_.ProcessMessages(50);
  EXPECT_EQ(0, answer.calls);
}

TEST_F(AsyncFrontEndTest, EmptyCallbackIsNotFatal) {
  MrlAsyncHttpRequest request;
  ASSERT_EQ(0, request.Get(UrlOf("http", "/x"), "", {}, 8000, MrlHttpCallback()));
  Json::Value wait;
  wait["server"] = "http";
  ASSERT_TRUE(service_->Control("http/wait", wait)["reached"].asBool());
  thread_.ProcessMessages(100);
  request.Stop();
}

}  // namespace
}  // namespace zelk
