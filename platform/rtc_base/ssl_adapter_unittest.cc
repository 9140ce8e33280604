#include "rtc_base/ssl_adapter.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <string>
#include <vector>

#include "rtc_base/auto_socket_server_thread.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/socket_test_util.h"
#include "rtc_base/ssl_test_util.h"

namespace rtc {
namespace {

// Drives a TLS client: pushes `to_send` as the socket takes it and keeps
// what comes back.
class TlsClient : public sigslot::has_slots<> {
 public:
  TlsClient(SocketServer* ss, int family, bool ignore_bad_cert = false) {
    AsyncSocket* raw = ss->CreateAsyncSocket(family, SOCK_STREAM);
    adapter_.reset(SSLAdapter::Create(raw));
    adapter_->SetIgnoreBadCert(ignore_bad_cert);
    adapter_->SignalConnectEvent.connect(this, &TlsClient::OnConnect);
    adapter_->SignalReadEvent.connect(this, &TlsClient::OnRead);
    adapter_->SignalWriteEvent.connect(this, &TlsClient::OnWrite);
    adapter_->SignalCloseEvent.connect(this, &TlsClient::OnClose);
  }

  SSLAdapter* socket() { return adapter_.get(); }

  void Send(const std::string& data) {
    to_send_ += data;
    Push();
  }

  size_t unsent() const { return to_send_.size(); }
  bool Ended() const { return connects > 0 || closes > 0; }

  int connects = 0;
  int closes = 0;
  int close_error = -1;
  std::string received;

 private:
  void Push() {
    for (int i = 0; i < 10000 && !to_send_.empty(); ++i) {
      int n = adapter_->Send(to_send_.data(), to_send_.size());
      if (n <= 0) return;  // a write event follows a block
      to_send_.erase(0, static_cast<size_t>(n));
    }
  }
  void OnConnect(AsyncSocket*) {
    ++connects;
    Push();
  }
  void OnRead(AsyncSocket* s) {
    char buf[1000];  // smaller than a record: some stays inside the library
    int n = s->Recv(buf, sizeof(buf), nullptr);
    if (n > 0) received.append(buf, static_cast<size_t>(n));
  }
  void OnWrite(AsyncSocket*) { Push(); }
  void OnClose(AsyncSocket*, int error) {
    ++closes;
    close_error = error;
  }

  std::unique_ptr<SSLAdapter> adapter_;
  std::string to_send_;
};

class SSLAdapterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca_ = new TestCertificateAuthority("Test Root");
    other_ca_ = new TestCertificateAuthority("Unknown Root");
    dir_ = new ScopedTempDir();
  }
  static void TearDownTestSuite() {
    delete ca_;
    delete other_ca_;
    delete dir_;
  }

  void SetUp() override {
    ASSERT_TRUE(ca_->ok());
    ASSERT_FALSE(dir_->path().empty());
    const std::string ca_file = dir_->path() + "/ca.pem";
    ASSERT_TRUE(ca_->WriteCertFile(ca_file));
    ASSERT_TRUE(SSLAdapter::SetTrustedCaFileForTesting(ca_file));
  }
  void TearDown() override { SSLAdapter::SetTrustedCaFileForTesting(""); }

  // Connects `client` to `server` with TLS toward `tls_host`; runs until the
  // handshake ends one way or the other.
  void ConnectTls(TlsClient* client, const SocketAddress& server, const std::string& tls_host) {
    ASSERT_EQ(client->socket()->StartSSL(tls_host), 0);
    ASSERT_EQ(client->socket()->Connect(server), 0);
    EXPECT_EQ(client->socket()->GetState(), Socket::CS_CONNECTING);
    ASSERT_TRUE(RunUntil([&] { return client->Ended(); }));
  }

  static TestCertificateAuthority* ca_;
  static TestCertificateAuthority* other_ca_;
  static ScopedTempDir* dir_;

  PhysicalSocketServer ss_;
  AutoSocketServerThread thread_{&ss_};
};

TestCertificateAuthority* SSLAdapterTest::ca_ = nullptr;
TestCertificateAuthority* SSLAdapterTest::other_ca_ = nullptr;
ScopedTempDir* SSLAdapterTest::dir_ = nullptr;

struct VerifyCase {
  const char* name;
  std::vector<std::string> cert_names;
  bool trusted_issuer;
  const char* tls_host;
  bool ignore_bad_cert;
  bool want_connected;
  long want_verify;  // checked when refused
};

class SSLAdapterVerifyTest : public SSLAdapterTest,
                             public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(SSLAdapterVerifyTest, ChainAndNameDecide) {
  const VerifyCase& c = GetParam();
  TestCertificateAuthority* issuer = c.trusted_issuer ? ca_ : other_ca_;
  TestCertificate cert = issuer->MakeServerCertificate(c.cert_names);
  ASSERT_FALSE(cert.cert_pem.empty());
  TestTlsEchoServer server(cert);
  ASSERT_TRUE(server.ok());

  TlsClient client(&ss_, AF_INET, c.ignore_bad_cert);
  ConnectTls(&client, server.address(), c.tls_host);
  if (c.want_connected) {
    ASSERT_EQ(client.connects, 1) << c.name << ": closed with " << client.close_error;
    EXPECT_EQ(client.socket()->GetState(), Socket::CS_CONNECTED);
    client.Send("hello over tls");
    ASSERT_TRUE(RunUntil([&] { return client.received == "hello over tls" || client.closes; }));
    EXPECT_EQ(client.received, "hello over tls");
  } else {
    EXPECT_EQ(client.connects, 0) << c.name;
    EXPECT_EQ(client.closes, 1);
    EXPECT_EQ(client.close_error, EACCES);
    EXPECT_EQ(client.socket()->GetVerifyResult(), c.want_verify);
    EXPECT_EQ(client.socket()->GetState(), Socket::CS_CLOSED);
    // Nothing can be sent on a refused session.
    EXPECT_EQ(client.socket()->Send("x", 1), -1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SSLAdapterVerifyTest,
    ::testing::Values(
        VerifyCase{"good name", {"localhost", "127.0.0.1"}, true, "localhost", false, true, 0},
        VerifyCase{"address", {"localhost", "127.0.0.1"}, true, "127.0.0.1", false, true, 0},
        VerifyCase{"wrong name", {"wrong.example"}, true, "localhost", false, false,
                   X509_V_ERR_HOSTNAME_MISMATCH},
        VerifyCase{"wrong address", {"localhost", "127.0.0.2"}, true, "127.0.0.1", false, false,
                   X509_V_ERR_IP_ADDRESS_MISMATCH},
        VerifyCase{"partial wildcard", {"local*"}, true, "localhost", false, false,
                   X509_V_ERR_HOSTNAME_MISMATCH},
        VerifyCase{"untrusted issuer", {"localhost"}, false, "localhost", false, false,
                   X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        VerifyCase{"checks off", {"wrong.example"}, false, "localhost", true, true, 0}),
    [](const ::testing::TestParamInfo<VerifyCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

TEST_F(SSLAdapterTest, SystemStoreDoesNotTrustTheTestCa) {
  ASSERT_TRUE(SSLAdapter::SetTrustedCaFileForTesting(""));
  TestTlsEchoServer server(ca_->MakeServerCertificate({"localhost"}));
  ASSERT_TRUE(server.ok());
  TlsClient client(&ss_, AF_INET);
  ConnectTls(&client, server.address(), "localhost");
  EXPECT_EQ(client.connects, 0);
  EXPECT_EQ(client.close_error, EACCES);
}

TEST_F(SSLAdapterTest, BadCaFileChangesNothing) {
  EXPECT_FALSE(SSLAdapter::SetTrustedCaFileForTesting(dir_->path() + "/missing.pem"));
  // The CA loaded in SetUp still holds.
  TestTlsEchoServer server(ca_->MakeServerCertificate({"localhost"}));
  TlsClient client(&ss_, AF_INET);
  ConnectTls(&client, server.address(), "localhost");
  EXPECT_EQ(client.connects, 1);
}

TEST_F(SSLAdapterTest, LargeEchoOverIPv6SurvivesBlockedWrites) {
  TestTlsEchoServer server(ca_->MakeServerCertificate({"localhost", "::1"}), AF_INET6);
  ASSERT_TRUE(server.ok());
  TlsClient client(&ss_, AF_INET6);
  ConnectTls(&client, server.address(), "::1");
  ASSERT_EQ(client.connects, 1);
  std::string payload;
  for (int i = 0; i < 600 * 1024; ++i) payload.push_back(static_cast<char>('a' + i % 23));
  client.Send(payload);
  ASSERT_TRUE(RunUntil([&] { return client.received.size() >= payload.size() || client.closes; },
                       20000))
      << client.received.size() << " of " << payload.size() << " back, "
      << client.unsent() << " unsent";
  EXPECT_EQ(client.closes, 0);
  EXPECT_TRUE(client.received == payload) << "echo differs: " << client.received.size()
                                          << " bytes back of " << payload.size();
}

TEST_F(SSLAdapterTest, StartSslOnConnectedSocketHandshakesAtOnce) {
  TestTlsEchoServer server(ca_->MakeServerCertificate({"localhost"}));
  TlsClient client(&ss_, AF_INET);
  ASSERT_EQ(client.socket()->Connect(server.address()), 0);
  // Plain until StartSSL: the TCP connect is reported as it is.
  ASSERT_TRUE(RunUntil([&] { return client.connects == 1; }));
  ASSERT_EQ(client.socket()->StartSSL("localhost"), 0);
  ASSERT_TRUE(RunUntil([&] { return client.connects == 2 || client.closes; }));
  client.Send("late start");
  ASSERT_TRUE(RunUntil([&] { return client.received == "late start" || client.closes; }));
  EXPECT_EQ(client.received, "late start");
}

TEST_F(SSLAdapterTest, ReconnectAfterCloseRunsTlsAgain) {
  TestTlsEchoServer server(ca_->MakeServerCertificate({"localhost"}));
  TlsClient client(&ss_, AF_INET);
  ConnectTls(&client, server.address(), "localhost");
  ASSERT_EQ(client.connects, 1);
  client.socket()->Close();
  EXPECT_EQ(client.socket()->GetState(), Socket::CS_CLOSED);
  ASSERT_EQ(client.socket()->Connect(server.address()), 0);
  ASSERT_TRUE(RunUntil([&] { return client.connects == 2 || client.closes; }));
  client.Send("again");
  ASSERT_TRUE(RunUntil([&] { return client.received == "again" || client.closes; }));
  EXPECT_EQ(client.received, "again");
  EXPECT_EQ(server.handshakes_ok(), 2);
}

TEST_F(SSLAdapterTest, ServerHangingUpAfterDataIsOneOrderlyClose) {
  auto server = std::make_unique<TestTlsEchoServer>(ca_->MakeServerCertificate({"localhost"}));
  TlsClient client(&ss_, AF_INET);
  ConnectTls(&client, server->address(), "localhost");
  ASSERT_EQ(client.connects, 1);
  client.Send("last words");
  ASSERT_TRUE(RunUntil([&] { return client.received == "last words" || client.closes; }));
  server.reset();  // shuts the connection down
  ASSERT_TRUE(RunUntil([&] { return client.closes > 0; }));
  thread_.ProcessMessages(20);
  EXPECT_EQ(client.closes, 1);
  EXPECT_EQ(client.close_error, 0);
  EXPECT_EQ(client.socket()->GetState(), Socket::CS_CLOSED);
  EXPECT_EQ(client.socket()->Send("x", 1), -1);
}

TEST_F(SSLAdapterTest, StartSslWithoutNameIsRefused) {
  TlsClient client(&ss_, AF_INET);
  EXPECT_EQ(client.socket()->StartSSL(""), -1);
}

// A plain TCP server on the test thread that does `action` to each client.
class RawServer : public sigslot::has_slots<> {
 public:
  enum Action { kSendGarbage, kHangUp };
  RawServer(SocketServer* ss, Action action) : action_(action) {
    listener_.reset(ss->CreateAsyncSocket(AF_INET, SOCK_STREAM));
    listener_->Bind(SocketAddress("127.0.0.1", 0));
    listener_->Listen(5);
    listener_->SignalReadEvent.connect(this, &RawServer::OnAccept);
  }
  SocketAddress address() const { return listener_->GetLocalAddress(); }

 private:
  void OnAccept(AsyncSocket* s) {
    std::unique_ptr<AsyncSocket> client(s->Accept(nullptr));
    if (!client) return;
    if (action_ == kSendGarbage) {
      const char kReply[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
      client->Send(kReply, sizeof(kReply) - 1);
      clients_.push_back(std::move(client));  // kept open
    }
    // kHangUp: destroyed here, closing the connection.
  }

  Action action_;
  std::unique_ptr<AsyncSocket> listener_;
  std::vector<std::unique_ptr<AsyncSocket>> clients_;
};

TEST_F(SSLAdapterTest, ServerFailuresEndInErrorsNotOrderlyCloses) {
  struct Case {
    RawServer::Action action;
    int want_error;
  };
  // A hang-up shows as a reset or a broken pipe, depending on timing.
  for (const Case& c : {Case{RawServer::kSendGarbage, EPROTO}, Case{RawServer::kHangUp, 0}}) {
    RawServer server(&ss_, c.action);
    TlsClient client(&ss_, AF_INET);
    ConnectTls(&client, server.address(), "localhost");
    EXPECT_EQ(client.connects, 0);
    EXPECT_EQ(client.closes, 1);
    if (c.want_error != 0) {
      EXPECT_EQ(client.close_error, c.want_error);
    } else {
      EXPECT_TRUE(client.close_error == ECONNRESET || client.close_error == EPIPE)
          << client.close_error;
    }
  }
}

TEST_F(SSLAdapterTest, WithoutStartSslBytesPassThrough) {
  std::unique_ptr<AsyncSocket> listener(ss_.CreateAsyncSocket(AF_INET, SOCK_STREAM));
  ASSERT_EQ(listener->Bind(SocketAddress("127.0.0.1", 0)), 0);
  ASSERT_EQ(listener->Listen(1), 0);
  SocketEventRecorder listener_events(listener.get());
  TlsClient client(&ss_, AF_INET);
  ASSERT_EQ(client.socket()->Connect(listener->GetLocalAddress()), 0);
  ASSERT_TRUE(RunUntil([&] { return client.connects == 1 && listener_events.reads > 0; }));
  std::unique_ptr<AsyncSocket> accepted(listener->Accept(nullptr));
  ASSERT_NE(accepted, nullptr);
  SocketEventRecorder accepted_events(accepted.get(), /*drain_on_read=*/true);
  client.Send("plain");
  ASSERT_TRUE(RunUntil([&] { return accepted_events.received == "plain"; }));
  accepted->Send("back", 4);
  ASSERT_TRUE(RunUntil([&] { return client.received == "back"; }));
}

}  // namespace
}  // namespace rtc
