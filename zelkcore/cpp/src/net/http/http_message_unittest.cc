#include "net/http/http_message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/base/memory_stream.h"
#include "net/base/string_stream.h"

namespace zelk {
namespace {

// A body stream that cannot tell its size.
class UnsizedStream : public Stream {
 public:
  rtc::StreamState GetState() const override { return rtc::SS_OPEN; }
  rtc::StreamResult Read(void*, size_t, size_t*, int*) override { return rtc::SR_EOS; }
  rtc::StreamResult Write(const void*, size_t, size_t*, int*) override { return rtc::SR_ERROR; }
  void Close() override {}
};

TEST(HttpCommonTest, TablesRoundTrip) {
  for (int i = 0; i <= HM_LAST; ++i) {
    HttpMethod method;
    ASSERT_TRUE(FromString(&method, ToString(static_cast<HttpMethod>(i))));
    EXPECT_EQ(i, method);
  }
  for (int i = 0; i <= HH_LAST; ++i) {
    HttpHeaderId header;
    ASSERT_TRUE(FromString(&header, ToString(static_cast<HttpHeaderId>(i))));
    EXPECT_EQ(i, header);
  }
  HttpMethod method;
  EXPECT_TRUE(FromString(&method, "post"));
  EXPECT_EQ(HM_POST, method);
  EXPECT_FALSE(FromString(&method, "PATCH"));
  EXPECT_FALSE(FromString(&method, "GETX"));
  EXPECT_STREQ("Content-Length", ToString(HH_CONTENT_LENGTH));
  EXPECT_STREQ("WWW-Authenticate", ToString(HH_WWW_AUTHENTICATE));
  EXPECT_STREQ("1.1", ToString(HVER_1_1));
  EXPECT_TRUE(HttpHeaderMatch(HH_HOST, "host"));
  EXPECT_FALSE(HttpHeaderMatch(HH_HOST, "hostx"));
}

TEST(HttpCommonTest, StatusRulesAndHostText) {
  struct {
    uint32_t code;
    bool has_body;
  } cases[] = {{100, false}, {199, false}, {200, true}, {204, false},
               {304, false}, {302, true},  {404, true}, {500, true}};
  for (const auto& c : cases) EXPECT_EQ(c.has_body, HttpCodeHasBody(c.code)) << c.code;
  EXPECT_EQ("example.com", HttpHostText("example.com", 80, false));
  EXPECT_EQ("example.com:8080", HttpHostText("example.com", 8080, false));
  EXPECT_EQ("example.com:443", HttpHostText("example.com", 443, false));
  EXPECT_EQ("example.com", HttpHostText("example.com", 443, true));
  EXPECT_EQ("[::1]:8080", HttpHostText("::1", 8080, false));
}

TEST(HttpCommonTest, BoundedPrintAndCopy) {
  char buffer[8];
  EXPECT_EQ(5u, HttpSprintf(buffer, sizeof(buffer), "%s", "hello"));
  EXPECT_STREQ("hello", buffer);
  EXPECT_EQ(7u, HttpSprintf(buffer, sizeof(buffer), "%s", "hello world"));
  EXPECT_STREQ("hello w", buffer);
  EXPECT_EQ(7u, HttpStrcpyn(buffer, sizeof(buffer), "abcdefghij"));
  EXPECT_STREQ("abcdefg", buffer);
  EXPECT_EQ(3u, HttpStrcpyn(buffer, sizeof(buffer), "abcdefghij", 3));
  EXPECT_STREQ("abc", buffer);
}

TEST(HttpMessageTest, MergeModes) {
  HttpRequestMessage request;
  EXPECT_TRUE(request.AddHeader("Accept", "a"));
  EXPECT_TRUE(request.AddHeader("accept", "b"));
  EXPECT_EQ(1u, request.headers().count("Accept"));
  std::string value;
  ASSERT_TRUE(request.FindHeader("ACCEPT", &value));
  EXPECT_EQ("a,b", value);

  request.AddHeader(HH_SET_COOKIE, "x=1");
  request.AddHeader(HH_SET_COOKIE, "y=2");
  EXPECT_EQ(2u, request.headers().count("Set-Cookie"));
  auto it = request.begin("Set-Cookie");
  EXPECT_EQ("x=1", (it++)->second);
  EXPECT_EQ("y=2", it->second);

  request.SetHeader("X-Keep", "first", false);
  request.SetHeader("X-Keep", "second", false);
  ASSERT_TRUE(request.FindHeader("X-Keep", &value));
  EXPECT_EQ("first", value);
  request.SetHeader("X-Keep", "third", true);
  ASSERT_TRUE(request.FindHeader("X-Keep", &value));
  EXPECT_EQ("third", value);

  request.AddHeader(HH_SET_COOKIE, "z=3", false);
  request.SetHeader(HH_SET_COOKIE, "only");
  EXPECT_EQ(1u, request.headers().count("Set-Cookie"));

  request.SetHeader("content-type", "text/plain");
  EXPECT_TRUE(request.FindHeader(HH_CONTENT_TYPE, &value));
  EXPECT_EQ("text/plain", value);
  request.ClearHeader(HH_CONTENT_TYPE);
  EXPECT_FALSE(request.HasHeader(HH_CONTENT_TYPE));
}

TEST(HttpMessageTest, RefusesHeaderInjection) {
  struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"X-A", "ok\r\nInjected: yes"}, {"X-A", "line\nfeed"}, {"X-A", "cr\r"},
      {"X-A\r\nInjected", "v"},       {"Bad Name", "v"},     {"", "v"},
      {"X:A", "v"},
  };
  for (const auto& c : cases) {
    HttpRequestMessage request;
    EXPECT_FALSE(request.AddHeader(c.name, c.value)) << c.name;
    EXPECT_FALSE(request.SetHeader(c.name, c.value)) << c.name;
    EXPECT_TRUE(request.headers().empty()) << c.name;
    EXPECT_TRUE(request.IsSafeToSend());
  }
}

TEST(HttpMessageTest, DocumentSetsLengthOrChunked) {
  HttpRequestMessage request;
  request.SetDocument(std::make_unique<UnsizedStream>());
  std::string value;
  EXPECT_TRUE(request.FindHeader(HH_TRANSFER_ENCODING, &value));
  EXPECT_EQ("chunked", value);
  EXPECT_FALSE(request.HasHeader(HH_CONTENT_LENGTH));

  HttpRequestMessage sized;
  auto memory = std::make_unique<MemoryStream>(std::string(30, 'x'));
  ASSERT_TRUE(memory->SetPosition(10));
  sized.SetContent("application/json", std::move(memory));
  ASSERT_TRUE(sized.FindHeader(HH_CONTENT_LENGTH, &value));
  EXPECT_EQ("20", value);
  ASSERT_TRUE(sized.FindHeader(HH_CONTENT_TYPE, &value));
  EXPECT_EQ("application/json", value);

  sized.SetDocument(nullptr);
  EXPECT_FALSE(sized.HasHeader(HH_CONTENT_LENGTH));
  EXPECT_FALSE(sized.HasHeader(HH_TRANSFER_ENCODING));
}

TEST(HttpMessageTest, ResponseStartLines) {
  struct {
    const char* line;
    HttpErrorKind error;
    HttpVersion version;
    uint32_t status;
    const char* reason;
  } cases[] = {
      {"HTTP/1.1 404 Not Found", HE_NONE, HVER_1_1, 404, "Not Found"},
      {"HTTP/1.0 200 OK", HE_NONE, HVER_1_0, 200, "OK"},
      {"HTTP/1.1 204", HE_NONE, HVER_1_1, 204, ""},
      {"HTTP 302 Found", HE_NONE, HVER_UNKNOWN, 302, "Found"},
      {"HTTP/2.0 200 OK", HE_PROTOCOL, HVER_1_1, 500, ""},
      {"HTTP/1.2 200 OK", HE_PROTOCOL, HVER_1_1, 500, ""},
      {"FTP/1.1 200 OK", HE_PROTOCOL, HVER_1_1, 500, ""},
      {"", HE_PROTOCOL, HVER_1_1, 500, ""},
      {"HTTP/1.1", HE_PROTOCOL, HVER_1_1, 500, ""},
  };
  for (const auto& c : cases) {
    HttpResponseMessage response;
    EXPECT_EQ(c.error, response.ParseStartLine(c.line, strlen(c.line))) << c.line;
    EXPECT_EQ(c.version, response.version) << c.line;
    EXPECT_EQ(c.status, response.status) << c.line;
    EXPECT_EQ(c.reason, response.reason) << c.line;
  }
}

TEST(HttpMessageTest, RequestStartLines) {
  struct {
    const char* line;
    HttpErrorKind error;
    HttpMethod method;
    const char* path;
    HttpVersion version;
  } cases[] = {
      {"get /a?b=c HTTP/1.1", HE_NONE, HM_GET, "/a?b=c", HVER_1_1},
      {"POST / HTTP/1.0", HE_NONE, HM_POST, "/", HVER_1_0},
      {"PATCH / HTTP/1.1", HE_PROTOCOL, HM_GET, "", HVER_1_1},
      {"GET / HTTP/2.0", HE_PROTOCOL, HM_GET, "", HVER_1_1},
      {"GET /", HE_PROTOCOL, HM_GET, "", HVER_1_1},
  };
  for (const auto& c : cases) {
    HttpRequestMessage request;
    EXPECT_EQ(c.error, request.ParseStartLine(c.line, strlen(c.line))) << c.line;
    if (c.error != HE_NONE) continue;
    EXPECT_EQ(c.method, request.method);
    EXPECT_EQ(c.path, request.path);
    EXPECT_EQ(c.version, request.version);
  }
}

TEST(HttpMessageTest, FormatAndClear) {
  HttpRequestMessage request;
  request.method = HM_POST;
  request.path = "/x?y=1";
  char buffer[64];
  request.FormatStartLine(buffer, sizeof(buffer));
  EXPECT_STREQ("POST /x?y=1 HTTP/1.1", buffer);

  HttpResponseMessage response;
  EXPECT_EQ(500u, response.status);
  response.status = 404;
  response.reason = "Not Found";
  response.FormatStartLine(buffer, sizeof(buffer));
  EXPECT_STREQ("HTTP/1.1 404 Not Found", buffer);
  response.reason.clear();
  response.FormatStartLine(buffer, sizeof(buffer));
  EXPECT_STREQ("HTTP/1.1 404", buffer);
  response.reason = "x";
  response.SetHeader("A", "b");
  response.Clear(true);
  EXPECT_EQ(500u, response.status);
  EXPECT_TRUE(response.reason.empty());
  EXPECT_TRUE(response.headers().empty());

  request.Clear(true);
  EXPECT_EQ(HM_GET, request.method);
  EXPECT_TRUE(request.path.empty());
}

TEST(HttpMessageTest, KeepAlive) {
  struct {
    HttpVersion version;
    const char* connection;
    const char* proxy_connection;
    bool keep;
  } cases[] = {
      {HVER_1_1, nullptr, nullptr, true},        {HVER_1_0, nullptr, nullptr, false},
      {HVER_1_1, "close", nullptr, false},       {HVER_1_0, "keep-alive", nullptr, true},
      {HVER_1_1, "Keep-Alive", "close", false},  {HVER_1_0, "close", "Keep-Alive", true},
      {HVER_1_1, "Keep-Alive, Upgrade", nullptr, false},
  };
  for (const auto& c : cases) {
    HttpResponseMessage response;
    response.version = c.version;
    if (c.connection) response.SetHeader(HH_CONNECTION, c.connection);
    if (c.proxy_connection) response.SetHeader(HH_PROXY_CONNECTION, c.proxy_connection);
    EXPECT_EQ(c.keep, HttpShouldKeepAlive(response))
        << (c.connection ? c.connection : "-") << " " << c.version;
  }
}

}  // namespace
}  // namespace zelk
