#include "net/protocol/websocket/url.h"

#include <string>

#include "gtest/gtest.h"

namespace zelk {
namespace {

struct UrlCase {
  const char* text;
  bool websocket;  // parsed with WebSocketUrl
  bool valid;
  const char* host;
  uint16_t port;
  const char* path;
  const char* query;
  bool secure;
};

class UrlParseTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlParseTest, Fields) {
  const UrlCase& c = GetParam();
  WebSocketUrl ws;
  Url http;
  Url& url = c.websocket ? static_cast<Url&>(ws) : http;
  EXPECT_EQ(url.Parse(std::string(c.text)), c.valid) << c.text;
  EXPECT_EQ(url.host(), c.host) << c.text;
  EXPECT_EQ(url.port(), c.port) << c.text;
  EXPECT_EQ(url.path(), c.path) << c.text;
  EXPECT_EQ(url.query(), c.query) << c.text;
  EXPECT_EQ(url.secure(), c.secure) << c.text;
  EXPECT_EQ(url.FullPath(), std::string(c.path) + c.query) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlParseTest,
    ::testing::Values(
        UrlCase{"wss://sig.example.com/ws/v1?room=1&x=2", true, true, "sig.example.com", 443,
                "/ws/v1", "?room=1&x=2", true},
        UrlCase{"ws://10.0.0.1:8080", true, true, "10.0.0.1", 8080, "/", "", false},
        UrlCase{"WS://Host/", true, true, "Host", 80, "/", "", false},
        UrlCase{"https://h/p", true, true, "h", 443, "/p", "", true},
        UrlCase{"HTTP://h:81/p?q", false, true, "h", 81, "/p", "?q", false},
        // The plain parser does not know the WebSocket schemes.
        UrlCase{"ws://h/p", false, false, "", 80, "/", "", false},
        UrlCase{"ftp://h/p", true, false, "", 80, "/", "", false},
        UrlCase{"h/p", true, false, "", 80, "/", "", false},
        UrlCase{"ws://user:pw@h:9000/x", true, true, "h", 9000, "/x", "", false},
        UrlCase{"wss://user@h/x", true, true, "h", 443, "/x", "", true},
        UrlCase{"ws://h?only=query", true, true, "h", 80, "/", "?only=query", false},
        UrlCase{"ws://h:8080?token=a/b", true, true, "h", 8080, "/", "?token=a/b", false},
        UrlCase{"ws://h/?a=1", true, true, "h", 80, "/", "?a=1", false},
        UrlCase{"ws://[::1]:8443/p", true, true, "::1", 8443, "/p", "", false},
        UrlCase{"wss://[fe80::1]/p", true, true, "fe80::1", 443, "/p", "", true},
        // Bad ports: no guessed port.
        UrlCase{"ws://h:/p", true, false, "h", 0, "/p", "", false},
        UrlCase{"ws://h:70000/p", true, false, "h", 0, "/p", "", false},
        UrlCase{"ws://h:80x/p", true, false, "h", 0, "/p", "", false},
        UrlCase{"ws://h:0/p", true, false, "h", 0, "/p", "", false},
        UrlCase{"ws:///p", true, false, "", 80, "/p", "", false}));

TEST(UrlTest, TextPastANulIsIgnored) {
  std::string text("ws://h:81/p?q\0/evil?x", 22);
  WebSocketUrl url;
  EXPECT_TRUE(url.Parse(text.data(), text.size()));
  EXPECT_EQ(url.host(), "h");
  EXPECT_EQ(url.path(), "/p");
  EXPECT_EQ(url.query(), "?q");
}

TEST(UrlTest, ConstructorParsesAndReparseResets) {
  WebSocketUrl url("wss://a:1/b?c");
  EXPECT_EQ(url.host(), "a");
  EXPECT_EQ(url.port(), 1);
  EXPECT_FALSE(url.Parse(std::string("nothing")));
  EXPECT_EQ(url.host(), "");
  EXPECT_EQ(url.path(), "/");
  EXPECT_EQ(url.query(), "");
  EXPECT_FALSE(url.secure());
}

TEST(UrlTest, HostForHeaderBracketsIpv6) {
  EXPECT_EQ(WebSocketUrl("ws://[::1]:1/").HostForHeader(), "[::1]");
  EXPECT_EQ(WebSocketUrl("ws://a.b/").HostForHeader(), "a.b");
}

TEST(UrlTest, ArbitraryTextNeverBreaksTheParser) {
  const char kAlphabet[] = "ws:/?@[]:0123456789abcwss\0xhttps";
  uint32_t state = 7;
  for (int round = 0; round < 5000; ++round) {
    std::string text = round % 2 ? "wss://" : "ws://";
    size_t length = (state = state * 1103515245u + 12345u) >> 28;
    for (size_t i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      text.push_back(kAlphabet[(state >> 16) % (sizeof(kAlphabet) - 1)]);
    }
    WebSocketUrl url;
    url.Parse(text);
    EXPECT_FALSE(url.path().empty());
    EXPECT_TRUE(url.query().empty() || url.query()[0] == '?');
  }
}

}  // namespace
}  // namespace zelk
