#include "net/http/socketpool.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <memory>

#include "net/http/httpclient.h"
#include "net/http/sslsocketfactory.h"
#include "rtc_base/auto_socket_server_thread.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/thread.h"

namespace zelk {
namespace {

// A pool over a real socket server, with a listening socket of our own as
// the peer: the test decides when the peer speaks.
class SocketPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_.reset(ss_.CreateAsyncSocket(AF_INET, SOCK_STREAM));
    ASSERT_TRUE(listener_);
    ASSERT_EQ(0, listener_->Bind(rtc::SocketAddress("127.0.0.1", 0)));
    ASSERT_EQ(0, listener_->Listen(5));
    remote_ = listener_->GetLocalAddress();
  }

  // Runs the socket server until `done` holds (bounded).
  template <class Pred>
  bool RunUntil(Pred done) {
    for (int i = 0; i < 500 && !done(); ++i) thread_.ProcessMessages(10);
    return done();
  }

  std::unique_ptr<rtc::AsyncSocket> AcceptOne() {
    std::unique_ptr<rtc::AsyncSocket> accepted;
    RunUntil([&] {
      if (!accepted) accepted.reset(listener_->Accept(nullptr));
      return accepted != nullptr;
    });
    return accepted;
  }

  rtc::PhysicalSocketServer ss_;
  rtc::AutoSocketServerThread thread_{&ss_};
  std::unique_ptr<rtc::AsyncSocket> listener_;
  rtc::SocketAddress remote_;
};

TEST_F(SocketPoolTest, ReusesAnOpenConnectionToTheSameAddress) {
  SslSocketFactory factory(&ss_, "agent");
  factory.SetProxy(ProxySetting());
  SocketPool pool(&factory);
  int error = -7;
  rtc::StreamInterface* stream = pool.RequestConnectedStream(remote_, &error);
  ASSERT_TRUE(stream);
  EXPECT_EQ(0, error);
  auto peer = AcceptOne();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(RunUntil([&] { return stream->GetState() == rtc::SS_OPEN; }));
  pool.ReleaseConnectedStream(stream);
  EXPECT_EQ(stream, pool.RequestConnectedStream(remote_, &error));
  EXPECT_EQ(1, pool.connections_opened());
  pool.ReleaseConnectedStream(stream);
}

TEST_F(SocketPoolTest, DataOnAnIdleConnectionClosesIt) {
  SslSocketFactory factory(&ss_, "agent");
  factory.SetProxy(ProxySetting());
  SocketPool pool(&factory);
  int error = 0;
  rtc::StreamInterface* stream = pool.RequestConnectedStream(remote_, &error);
  ASSERT_TRUE(stream);
  auto peer = AcceptOne();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(RunUntil([&] { return stream->GetState() == rtc::SS_OPEN; }));
  pool.ReleaseConnectedStream(stream);
  ASSERT_EQ(5, peer->Send("stray", 5));
  ASSERT_TRUE(RunUntil([&] { return stream->GetState() == rtc::SS_CLOSED; }));
  // The next borrower gets a fresh connection.
  stream = pool.RequestConnectedStream(remote_, &error);
  ASSERT_TRUE(stream);
  EXPECT_EQ(2, pool.connections_opened());
  auto second = AcceptOne();
  EXPECT_TRUE(second);
  pool.ReleaseConnectedStream(stream);
}

TEST_F(SocketPoolTest, AnotherAddressOpensANewConnection) {
  SslSocketFactory factory(&ss_, "agent");
  SocketPool pool(&factory);
  int error = 0;
  rtc::StreamInterface* stream = pool.RequestConnectedStream(remote_, &error);
  ASSERT_TRUE(stream);
  auto peer = AcceptOne();
  ASSERT_TRUE(RunUntil([&] { return stream->GetState() == rtc::SS_OPEN; }));
  pool.ReleaseConnectedStream(stream);

  std::unique_ptr<rtc::AsyncSocket> other(ss_.CreateAsyncSocket(AF_INET, SOCK_STREAM));
  ASSERT_EQ(0, other->Bind(rtc::SocketAddress("127.0.0.1", 0)));
  ASSERT_EQ(0, other->Listen(5));
  stream = pool.RequestConnectedStream(other->GetLocalAddress(), &error);
  ASSERT_TRUE(stream);
  EXPECT_EQ(2, pool.connections_opened());
  // The first connection was closed: its peer sees the end.
  char byte;
  EXPECT_TRUE(RunUntil([&] {
    return peer->Recv(&byte, 1, nullptr) == 0 || peer->GetState() == rtc::Socket::CS_CLOSED;
  }));
  pool.ReleaseConnectedStream(stream);
}

TEST(SslSocketFactoryTest, ProxyIsNeverUsed) {
  rtc::PhysicalSocketServer ss;
  SslSocketFactory factory(&ss, "agent");
  EXPECT_TRUE(factory.autodetect_proxy());
  factory.SetProxy(ProxySetting());
  EXPECT_FALSE(factory.autodetect_proxy());
  EXPECT_EQ(ProxySetting::kNone, factory.proxy().type);
  std::unique_ptr<rtc::AsyncSocket> plain(factory.CreateAsyncSocket(AF_INET, SOCK_STREAM));
  EXPECT_TRUE(plain);
  factory.SetSslHostname("localhost");
  std::unique_ptr<rtc::AsyncSocket> tls(factory.CreateAsyncSocket(AF_INET, SOCK_STREAM));
  EXPECT_TRUE(tls);
}

TEST(HttpClientTest, HostHeaderAndRequestCompletion) {
  struct {
    const char* host;
    int port;
    const char* text;
  } cases[] = {{"example.com", 80, "example.com"},
               {"example.com", 8080, "example.com:8080"},
               // Computed as for a plain connection, also for TLS on 443.
               {"example.com", 443, "example.com:443"},
               {"127.0.0.1", 80, "127.0.0.1"}};
  for (const auto& c : cases) {
    HttpClient client("agent", nullptr);
    client.set_server(rtc::SocketAddress(c.host, c.port));
    std::string host;
    ASSERT_TRUE(client.request().FindHeader(HH_HOST, &host));
    EXPECT_EQ(c.text, host);
  }
}

TEST(HttpClientTest, ResolvesRedirectLocations) {
  struct {
    const char* location;
    bool ok;
    const char* host;
    int port;
    bool secure;
    const char* path;
  } cases[] = {
      {"/x?y=1", true, "cur", 8080, false, "/x?y=1"},
      {"next", true, "cur", 8080, false, "/a/next"},
      {"?q=2", true, "cur", 8080, false, "/a/b?q=2"},
      {"/x#frag", true, "cur", 8080, false, "/x"},
      {"http://other:81/p", true, "other", 81, false, "/p"},
      {"https://other/p?q", true, "other", 443, true, "/p?q"},
      {"HTTPS://Other", true, "Other", 443, true, "/"},
      {"//other:82/p", true, "other", 82, false, "/p"},
      {"ftp://other/p", false, "", 0, false, ""},
      {"javascript:alert(1)", false, "", 0, false, ""},
      {"", false, "", 0, false, ""},
      {"/a\r\nInjected: 1", false, "", 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    HttpRedirectTarget target;
    ASSERT_EQ(c.ok, ResolveHttpLocation(c.location, "cur", 8080, false, "/a/b?z=0", &target));
    if (!c.ok) continue;
    EXPECT_EQ(c.host, target.host);
    EXPECT_EQ(c.port, target.port);
    EXPECT_EQ(c.secure, target.secure);
    EXPECT_EQ(c.path, target.full_path);
  }
}

}  // namespace
}  // namespace zelk
