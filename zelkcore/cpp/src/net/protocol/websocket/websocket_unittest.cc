#include "net/protocol/websocket/websocket.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "net/protocol/websocket/websocket_test_util.h"
#include "rtc_base/auto_socket_server_thread.h"
#include "rtc_base/physical_socket_server.h"
#include "support/service_process.h"

namespace zelk {
namespace {

using test::RunFor;
using test::RunUntil;

class SocketRecorder : public sigslot::has_slots<> {
 public:
  explicit SocketRecorder(WebSocket* socket) : socket_(socket) {
    socket->SignalConnected.connect(this, &SocketRecorder::OnConnected);
    socket->SignalTlsConnected.connect(this, &SocketRecorder::OnTlsConnected);
    socket->SignalClosed.connect(this, &SocketRecorder::OnClosed);
    socket->SignalReadable.connect(this, &SocketRecorder::OnReadable);
    socket->SignalWriteError.connect(this, &SocketRecorder::OnWriteError);
    socket->SignalCloseEvent.connect(this, &SocketRecorder::OnCloseEvent);
  }
  std::vector<std::string> events;
  std::string received;

 private:
  void OnConnected() { events.push_back("connected"); }
  void OnTlsConnected() { events.push_back("tls_connected"); }
  void OnClosed() { events.push_back("closed"); }
  void OnReadable() {
    char buffer[1024];
    size_t count = 0;
    while (socket_->Recv(buffer, sizeof(buffer), &count)) received.append(buffer, count);
  }
  void OnWriteError() { events.push_back("write_error"); }
  void OnCloseEvent(int error) { events.push_back("close_event:" + std::to_string(error)); }

  WebSocket* const socket_;
};

// The stream socket against the service's raw TCP echo.
class WebSocketTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    service_ = new test::ServiceProcess();
    if (!service_->Start({"tcp-echo"})) ADD_FAILURE() << service_->error();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

 protected:
  WebSocketTest() : thread_(&server_) {}

  rtc::SocketAddress EchoAddress() const {
    return rtc::SocketAddress("127.0.0.1", service_->port("tcp-echo"));
  }

  static test::ServiceProcess* service_;
  rtc::PhysicalSocketServer server_;
  rtc::AutoSocketServerThread thread_;
};

test::ServiceProcess* WebSocketTest::service_ = nullptr;

TEST_F(WebSocketTest, PlainConnectSendAndClose) {
  WebSocket socket(false, false);
  SocketRecorder recorder(&socket);
  EXPECT_EQ(socket.GetError(), 0) << "no socket yet";
  ASSERT_TRUE(socket.Connect(EchoAddress()));
  // Bytes sent before the connection is up wait in the send buffer.
  ASSERT_TRUE(socket.Send("early ", 6));
  ASSERT_TRUE(RunUntil([&] { return !recorder.events.empty(); }));
  EXPECT_EQ(recorder.events[0], "connected");
  EXPECT_EQ(socket.GetState(), WebSocket::kStateConnected);
  std::string big(200000, 'b');  // more than one socket write takes
  ASSERT_TRUE(socket.Send(big.data(), big.size()));
  ASSERT_TRUE(RunUntil([&] { return recorder.received.size() == 6 + big.size(); }));
  EXPECT_EQ(recorder.received, "early " + big);
  EXPECT_EQ(socket.buffered_amount(), 0u);

  socket.Close();
  EXPECT_EQ(socket.GetState(), WebSocket::kStateClosed);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"connected", "closed"}));
  socket.Close();
  EXPECT_EQ(recorder.events.size(), 2u) << "a second Close does nothing";
}

TEST_F(WebSocketTest, CloseWhileTheConnectIsPendingChangesNothing) {
  WebSocket socket(false, false);
  SocketRecorder recorder(&socket);
  ASSERT_TRUE(socket.Connect(EchoAddress()));
  socket.Close();
  EXPECT_TRUE(recorder.events.empty());
  ASSERT_TRUE(RunUntil([&] { return !recorder.events.empty(); }));
  EXPECT_EQ(recorder.events[0], "connected");
}

TEST_F(WebSocketTest, AbortDropsTheSocketQuietly) {
  WebSocket socket(false, false);
  SocketRecorder recorder(&socket);
  ASSERT_TRUE(socket.Connect(EchoAddress()));
  socket.Abort();
  RunFor(100);
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(socket.GetError(), 0);
}

TEST_F(WebSocketTest, StartSslWithoutTlsFails) {
  WebSocket socket(false, false);
  EXPECT_FALSE(socket.StartSSL("localhost"));
}

TEST_F(WebSocketTest, RefusedConnectIsACloseEvent) {
  // A port nobody listens on: take one from a closed listener of ours.
  rtc::AsyncSocket* probe = server_.CreateAsyncSocket(AF_INET, SOCK_STREAM);
  ASSERT_NE(probe, nullptr);
  ASSERT_EQ(probe->Bind(rtc::SocketAddress("127.0.0.1", 0)), 0);
  rtc::SocketAddress unused = probe->GetLocalAddress();
  delete probe;
  WebSocket socket(false, false);
  SocketRecorder recorder(&socket);
  ASSERT_TRUE(socket.Connect(unused));
  ASSERT_TRUE(RunUntil([&] { return !recorder.events.empty(); }));
  EXPECT_EQ(recorder.events[0], "close_event:" + std::to_string(ECONNREFUSED));
}

}  // namespace
}  // namespace zelk
