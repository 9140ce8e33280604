#include "rtc_base/physical_socket_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "rtc_base/auto_socket_server_thread.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/physical_socket.h"
#include "rtc_base/socket_test_util.h"
#include "rtc_base/thread.h"

namespace rtc {
namespace {

class PhysicalSocketServerTest : public ::testing::Test {
 protected:
  AsyncSocket* NewSocket(int family, int type) {
    AsyncSocket* s = ss_.CreateAsyncSocket(family, type);
    EXPECT_NE(s, nullptr);
    return s;
  }

  // A listening socket on the loopback address of `family`.
  std::unique_ptr<AsyncSocket> Listen(int family) {
    std::unique_ptr<AsyncSocket> server(NewSocket(family, SOCK_STREAM));
    EXPECT_EQ(server->Bind(SocketAddress(GetLoopbackIP(family), 0)), 0);
    EXPECT_EQ(server->Listen(5), 0);
    return server;
  }

  // Connects a new client to `server` and accepts it.
  void ConnectPair(AsyncSocket* server, std::unique_ptr<AsyncSocket>* client,
                   std::unique_ptr<AsyncSocket>* accepted) {
    SocketEventRecorder server_events(server);
    client->reset(NewSocket(server->GetLocalAddress().family(), SOCK_STREAM));
    SocketEventRecorder client_events(client->get());
    ASSERT_EQ((*client)->Connect(server->GetLocalAddress()), 0);
    ASSERT_TRUE(RunUntil([&] { return server_events.reads > 0 && client_events.connects > 0; }));
    accepted->reset(server->Accept(nullptr));
    ASSERT_NE(accepted->get(), nullptr);
  }

  PhysicalSocketServer ss_;
  AutoSocketServerThread thread_{&ss_};
};

class TcpFamilyTest : public PhysicalSocketServerTest,
                      public ::testing::WithParamInterface<int> {};

TEST_P(TcpFamilyTest, ConnectAcceptEchoAndClose) {
  const int family = GetParam();
  std::unique_ptr<AsyncSocket> server = Listen(family);
  SocketEventRecorder server_events(server.get());
  const SocketAddress server_addr = server->GetLocalAddress();
  ASSERT_TRUE(server_addr.IsLoopbackIP());
  ASSERT_NE(server_addr.port(), 0);

  std::unique_ptr<AsyncSocket> client(NewSocket(family, SOCK_STREAM));
  SocketEventRecorder client_events(client.get(), /*drain_on_read=*/true);
  ASSERT_EQ(client->Connect(server_addr), 0);
  EXPECT_EQ(client->GetState(), Socket::CS_CONNECTING);

  ASSERT_TRUE(RunUntil([&] { return server_events.reads > 0; }));
  SocketAddress from;
  std::unique_ptr<AsyncSocket> accepted(server->Accept(&from));
  ASSERT_NE(accepted, nullptr);
  EXPECT_TRUE(from.IsLoopbackIP());
  SocketEventRecorder accepted_events(accepted.get(), /*drain_on_read=*/true);

  ASSERT_TRUE(RunUntil([&] { return client_events.connects == 1; }));
  EXPECT_EQ(client->GetState(), Socket::CS_CONNECTED);
  EXPECT_EQ(client->GetRemoteAddress(), server_addr);
  EXPECT_EQ(accepted->GetRemoteAddress(), client->GetLocalAddress());

  ASSERT_EQ(client->Send("hello", 5), 5);
  ASSERT_TRUE(RunUntil([&] { return accepted_events.received == "hello"; }));
  ASSERT_EQ(accepted->Send("HELLO", 5), 5);
  ASSERT_TRUE(RunUntil([&] { return client_events.received == "HELLO"; }));

  // Closing our own side raises nothing here; the peer sees an orderly end.
  EXPECT_EQ(client->Close(), 0);
  ASSERT_TRUE(RunUntil([&] { return accepted_events.closes == 1; }));
  EXPECT_EQ(accepted_events.close_error, 0);
  EXPECT_EQ(accepted->GetState(), Socket::CS_CLOSED);
  EXPECT_EQ(client_events.closes, 0);
  EXPECT_EQ(client->GetState(), Socket::CS_CLOSED);
}

INSTANTIATE_TEST_SUITE_P(Families, TcpFamilyTest, ::testing::Values(AF_INET, AF_INET6));

TEST_F(PhysicalSocketServerTest, RefusedConnectEndsInCloseEvent) {
  // A port that was just free: nothing listens there.
  std::unique_ptr<AsyncSocket> probe(NewSocket(AF_INET, SOCK_STREAM));
  ASSERT_EQ(probe->Bind(SocketAddress("127.0.0.1", 0)), 0);
  SocketAddress target = probe->GetLocalAddress();
  probe.reset();

  std::unique_ptr<AsyncSocket> client(NewSocket(AF_INET, SOCK_STREAM));
  SocketEventRecorder events(client.get());
  ASSERT_EQ(client->Connect(target), 0);
  ASSERT_TRUE(RunUntil([&] { return events.closes == 1; }));
  EXPECT_EQ(events.close_error, ECONNREFUSED);
  EXPECT_EQ(client->GetError(), ECONNREFUSED);
  EXPECT_EQ(events.connects, 0);
  EXPECT_EQ(client->GetState(), Socket::CS_CLOSED);
}

TEST_F(PhysicalSocketServerTest, PeerEndIsReadThenOneCloseEvent) {
  std::unique_ptr<AsyncSocket> server = Listen(AF_INET);
  std::unique_ptr<AsyncSocket> client, accepted;
  ConnectPair(server.get(), &client, &accepted);
  SocketEventRecorder events(client.get());

  ASSERT_EQ(accepted->Send("bye", 3), 3);
  accepted->Close();
  ASSERT_TRUE(RunUntil([&] { return events.reads > 0; }));
  char buf[16];
  ASSERT_EQ(client->Recv(buf, sizeof(buf), nullptr), 3);
  EXPECT_EQ(std::string(buf, 3), "bye");
  // The end is not a zero-byte read but a close event.
  EXPECT_EQ(client->Recv(buf, sizeof(buf), nullptr), -1);
  EXPECT_TRUE(client->IsBlocking());
  ASSERT_TRUE(RunUntil([&] { return events.closes == 1; }));
  EXPECT_EQ(events.close_error, 0);
  // No more events for a closed socket.
  thread_.ProcessMessages(50);
  EXPECT_EQ(events.closes, 1);
}

TEST_F(PhysicalSocketServerTest, PeerResetReportsTheError) {
  std::unique_ptr<AsyncSocket> server = Listen(AF_INET);
  std::unique_ptr<AsyncSocket> client, accepted;
  ConnectPair(server.get(), &client, &accepted);
  SocketEventRecorder events(client.get());

  // Lingering for 0 s turns the close into a reset.
  linger lg = {1, 0};
  int fd = static_cast<PhysicalSocket*>(accepted.get())->GetDescriptor();
  ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg)), 0);
  accepted->Close();
  ASSERT_TRUE(RunUntil([&] { return events.closes == 1; }));
  EXPECT_EQ(events.close_error, ECONNRESET);
}

TEST_F(PhysicalSocketServerTest, BlockedSendGetsWriteEvent) {
  std::unique_ptr<AsyncSocket> server = Listen(AF_INET);
  std::unique_ptr<AsyncSocket> client, accepted;
  ConnectPair(server.get(), &client, &accepted);
  SocketEventRecorder client_events(client.get());

  const std::string chunk(64 * 1024, 'x');
  size_t sent = 0;
  bool blocked = false;
  for (int i = 0; i < 10000 && !blocked; ++i) {
    int n = client->Send(chunk.data(), chunk.size());
    if (n < 0) {
      ASSERT_TRUE(client->IsBlocking()) << client->GetError();
      blocked = true;
    } else {
      sent += static_cast<size_t>(n);
    }
  }
  ASSERT_TRUE(blocked);
  EXPECT_EQ(client_events.writes, 0);

  SocketEventRecorder accepted_events(accepted.get(), /*drain_on_read=*/true);
  ASSERT_TRUE(RunUntil([&] { return client_events.writes >= 1; }));
  ASSERT_TRUE(RunUntil([&] { return accepted_events.received.size() == sent; }));
}

TEST_F(PhysicalSocketServerTest, SendWhileConnectingBlocksThenWriteEventFollows) {
  std::unique_ptr<AsyncSocket> server = Listen(AF_INET);
  std::unique_ptr<AsyncSocket> client(NewSocket(AF_INET, SOCK_STREAM));
  SocketEventRecorder events(client.get());
  ASSERT_EQ(client->Connect(server->GetLocalAddress()), 0);
  EXPECT_EQ(client->Send("x", 1), -1);
  EXPECT_TRUE(client->IsBlocking());
  ASSERT_TRUE(RunUntil([&] { return events.connects == 1 && events.writes == 1; }));
  EXPECT_EQ(client->Send("x", 1), 1);
}

TEST_F(PhysicalSocketServerTest, SameSocketReconnectsAfterClose) {
  std::unique_ptr<AsyncSocket> first = Listen(AF_INET);
  std::unique_ptr<AsyncSocket> second = Listen(AF_INET);
  std::unique_ptr<AsyncSocket> client(NewSocket(AF_INET, SOCK_STREAM));
  SocketEventRecorder events(client.get());

  ASSERT_EQ(client->Connect(first->GetLocalAddress()), 0);
  ASSERT_TRUE(RunUntil([&] { return events.connects == 1; }));
  EXPECT_EQ(client->Connect(second->GetLocalAddress()), -1);  // already connected
  EXPECT_EQ(client->GetError(), EALREADY);
  client->Close();
  ASSERT_EQ(client->Connect(second->GetLocalAddress()), 0);
  ASSERT_TRUE(RunUntil([&] { return events.connects == 2; }));
  EXPECT_EQ(client->GetRemoteAddress(), second->GetLocalAddress());
  EXPECT_EQ(events.closes, 0);
}

TEST_F(PhysicalSocketServerTest, ConnectByNameResolvesFirst) {
  std::unique_ptr<AsyncSocket> server = Listen(AF_INET);
  std::unique_ptr<AsyncSocket> client(NewSocket(AF_INET, SOCK_STREAM));
  SocketEventRecorder events(client.get());
  SocketAddress by_name("localhost", server->GetLocalAddress().port());
  ASSERT_TRUE(by_name.IsUnresolvedIP());
  ASSERT_EQ(client->Connect(by_name), 0);
  EXPECT_EQ(client->GetState(), Socket::CS_CONNECTING);
  EXPECT_EQ(client->GetRemoteAddress().hostname(), "localhost");
  ASSERT_TRUE(RunUntil([&] { return events.connects == 1 || events.closes == 1; }));
  EXPECT_EQ(events.connects, 1);
  EXPECT_EQ(client->GetRemoteAddress(), server->GetLocalAddress());
}

TEST_F(PhysicalSocketServerTest, ConnectToUnknownNameEndsInCloseEvent) {
  std::unique_ptr<AsyncSocket> client(NewSocket(AF_INET, SOCK_STREAM));
  SocketEventRecorder events(client.get());
  ASSERT_EQ(client->Connect(SocketAddress("no-such-host.invalid", 80)), 0);
  ASSERT_TRUE(RunUntil([&] { return events.closes == 1; }));
  EXPECT_EQ(events.close_error, EHOSTUNREACH);
  EXPECT_EQ(events.connects, 0);
}

TEST_F(PhysicalSocketServerTest, CloseDuringLookupIsQuiet) {
  std::unique_ptr<AsyncSocket> client(NewSocket(AF_INET, SOCK_STREAM));
  SocketEventRecorder events(client.get());
  ASSERT_EQ(client->Connect(SocketAddress("localhost", 9)), 0);
  client->Close();
  thread_.ProcessMessages(200);
  EXPECT_EQ(events.connects + events.closes, 0);
  EXPECT_EQ(client->GetState(), Socket::CS_CLOSED);
}

class UdpFamilyTest : public PhysicalSocketServerTest,
                      public ::testing::WithParamInterface<int> {};

TEST_P(UdpFamilyTest, SendToAndRecvFrom) {
  const int family = GetParam();
  std::unique_ptr<AsyncSocket> a(NewSocket(family, SOCK_DGRAM));
  std::unique_ptr<AsyncSocket> b(NewSocket(family, SOCK_DGRAM));
  ASSERT_EQ(a->Bind(SocketAddress(GetLoopbackIP(family), 0)), 0);
  ASSERT_EQ(b->Bind(SocketAddress(GetLoopbackIP(family), 0)), 0);
  SocketEventRecorder b_events(b.get());

  for (const std::string& payload : {std::string("datagram"), std::string()}) {
    const int reads_before = b_events.reads;
    ASSERT_EQ(a->SendTo(payload.data(), payload.size(), b->GetLocalAddress()),
              static_cast<int>(payload.size()));
    ASSERT_TRUE(RunUntil([&] { return b_events.reads > reads_before; }));
    char buf[64];
    SocketAddress from;
    int n = b->RecvFrom(buf, sizeof(buf), &from, nullptr);
    ASSERT_EQ(n, static_cast<int>(payload.size()));
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), payload);
    EXPECT_EQ(from, a->GetLocalAddress());
  }
  char buf[8];
  EXPECT_EQ(b->RecvFrom(buf, sizeof(buf), nullptr, nullptr), -1);
  EXPECT_TRUE(b->IsBlocking());
}

INSTANTIATE_TEST_SUITE_P(Families, UdpFamilyTest, ::testing::Values(AF_INET, AF_INET6));

TEST_F(PhysicalSocketServerTest, AcceptWithNothingWaitingBlocks) {
  std::unique_ptr<AsyncSocket> server = Listen(AF_INET);
  EXPECT_EQ(server->Accept(nullptr), nullptr);
  EXPECT_TRUE(server->IsBlocking());
}

TEST_F(PhysicalSocketServerTest, IdleStreamSocketStaysOutOfThePoll) {
  // poll() reports an unconnected TCP socket as hung up; polling it would spin.
  std::unique_ptr<AsyncSocket> idle(NewSocket(AF_INET, SOCK_STREAM));
  EXPECT_EQ(static_cast<PhysicalSocket*>(idle.get())->GetRequestedEvents(), 0);
  EXPECT_TRUE(ss_.Wait(0, true));
}

TEST_F(PhysicalSocketServerTest, Options) {
  std::unique_ptr<AsyncSocket> s(NewSocket(AF_INET, SOCK_STREAM));
  int value = -1;
  ASSERT_EQ(s->SetOption(Socket::OPT_NODELAY, 1), 0);
  ASSERT_EQ(s->GetOption(Socket::OPT_NODELAY, &value), 0);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(s->SetOption(Socket::OPT_DSCP, 46), 0);
  ASSERT_EQ(s->GetOption(Socket::OPT_DSCP, &value), 0);
  EXPECT_EQ(value, 46);
  EXPECT_EQ(s->SetOption(Socket::OPT_IPV6_V6ONLY, 1), -1);
  EXPECT_EQ(s->GetError(), ENOPROTOOPT);
}

TEST_F(PhysicalSocketServerTest, WakeUpEndsAWaitForever) {
  std::thread waker([this] { ss_.WakeUp(); });
  EXPECT_TRUE(ss_.Wait(SocketServer::kForever, true));
  waker.join();
  // A wake-up is used up by the Wait it ended.
  EXPECT_TRUE(ss_.Wait(0, true));
}

TEST_F(PhysicalSocketServerTest, HandlerMayDestroyAnotherReadySocket) {
  std::unique_ptr<AsyncSocket> server = Listen(AF_INET);
  std::unique_ptr<AsyncSocket> c1, a1, c2, a2;
  ConnectPair(server.get(), &c1, &a1);
  ConnectPair(server.get(), &c2, &a2);

  // Both become readable in the same poll round; whichever runs first
  // destroys the other.
  struct Killer : public sigslot::has_slots<> {
    Killer(std::unique_ptr<AsyncSocket>* other, int* fired) : other(other), fired(fired) {}
    std::unique_ptr<AsyncSocket>* other;
    int* fired;
    void OnRead(AsyncSocket*) {
      ++*fired;
      other->reset();
    }
  };
  int fired = 0;
  Killer k1(&a2, &fired);
  Killer k2(&a1, &fired);
  a1->SignalReadEvent.connect(&k1, &Killer::OnRead);
  a2->SignalReadEvent.connect(&k2, &Killer::OnRead);
  ASSERT_EQ(c1->Send("1", 1), 1);
  ASSERT_EQ(c2->Send("2", 1), 1);
  ASSERT_TRUE(RunUntil([&] { return fired > 0; }));
  thread_.ProcessMessages(20);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(!a1 || !a2);
}

TEST_F(PhysicalSocketServerTest, SocketOutlivingItsServerIsSafe) {
  auto ss = std::make_unique<PhysicalSocketServer>();
  std::unique_ptr<AsyncSocket> s(ss->CreateAsyncSocket(AF_INET, SOCK_DGRAM));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ss->dispatcher_count_for_testing(), 1u);
  ss.reset();
  EXPECT_EQ(s->Bind(SocketAddress("127.0.0.1", 0)), 0);
  s.reset();
}

TEST_F(PhysicalSocketServerTest, DestroyedSocketsLeaveTheServer) {
  const size_t before = ss_.dispatcher_count_for_testing();
  {
    std::unique_ptr<AsyncSocket> s(NewSocket(AF_INET, SOCK_STREAM));
    EXPECT_EQ(ss_.dispatcher_count_for_testing(), before + 1);
  }
  EXPECT_EQ(ss_.dispatcher_count_for_testing(), before);
}

TEST_F(PhysicalSocketServerTest, BlockingSocketTalksToAsyncServer) {
  std::unique_ptr<AsyncSocket> server = Listen(AF_INET);
  SocketEventRecorder server_events(server.get());
  std::unique_ptr<Socket> blocking(ss_.CreateSocket(AF_INET, SOCK_STREAM));
  ASSERT_NE(blocking, nullptr);
  // The kernel completes a loopback connect from its backlog.
  ASSERT_EQ(blocking->Connect(server->GetLocalAddress()), 0);
  EXPECT_EQ(blocking->GetState(), Socket::CS_CONNECTED);
  ASSERT_EQ(blocking->Send("ping", 4), 4);
  ASSERT_TRUE(RunUntil([&] { return server_events.reads > 0; }));
  std::unique_ptr<AsyncSocket> accepted(server->Accept(nullptr));
  ASSERT_NE(accepted, nullptr);
  SocketEventRecorder accepted_events(accepted.get(), /*drain_on_read=*/true);
  ASSERT_TRUE(RunUntil([&] { return accepted_events.received == "ping"; }));
  ASSERT_EQ(accepted->Send("pong", 4), 4);
  char buf[8];
  ASSERT_EQ(blocking->Recv(buf, sizeof(buf), nullptr), 4);
  EXPECT_EQ(std::string(buf, 4), "pong");
}

TEST(PhysicalSocketServerThreadTest, DefaultServerOfAThreadDoesRealIo) {
  PhysicalSocketServer ss;
  AutoSocketServerThread main_thread(&ss);
  std::unique_ptr<AsyncSocket> server(ss.CreateAsyncSocket(AF_INET, SOCK_STREAM));
  ASSERT_EQ(server->Bind(SocketAddress("127.0.0.1", 0)), 0);
  ASSERT_EQ(server->Listen(5), 0);
  SocketEventRecorder server_events(server.get());

  std::unique_ptr<Thread> network = Thread::CreateWithSocketServer();
  ASSERT_NE(dynamic_cast<PhysicalSocketServer*>(network->socketserver()), nullptr);
  ASSERT_TRUE(network->Start());

  struct Client : public sigslot::has_slots<> {
    std::unique_ptr<AsyncSocket> socket;
    std::atomic<bool> connected{false};
    std::atomic<bool> on_its_thread{false};
    Thread* thread = nullptr;
    void OnConnect(AsyncSocket*) {
      on_its_thread = Thread::Current() == thread;
      connected = true;
    }
  } client;
  client.thread = network.get();
  const SocketAddress target = server->GetLocalAddress();
  network->Invoke<void>(RTC_FROM_HERE, [&] {
    client.socket.reset(Thread::Current()->socketserver()->CreateAsyncSocket(AF_INET, SOCK_STREAM));
    client.socket->SignalConnectEvent.connect(&client, &Client::OnConnect);
    client.socket->Connect(target);
  });
  ASSERT_TRUE(RunUntil([&] { return client.connected.load() && server_events.reads > 0; }));
  EXPECT_TRUE(client.on_its_thread);
  network->Invoke<void>(RTC_FROM_HERE, [&] { client.socket.reset(); });
  network->Stop();
}

TEST(PhysicalSocketServerThreadTest, FakeClockWakesAThreadBlockedInWait) {
  ScopedFakeClock clock;
  std::unique_ptr<Thread> network = Thread::CreateWithSocketServer();
  ASSERT_TRUE(network->Start());
  // Only a thread inside its loop counts as one to wait for: get it there.
  network->Invoke<void>(RTC_FROM_HERE, [] {});
  std::atomic<int> ran{0};
  network->PostDelayedTask(RTC_FROM_HERE, [&] { ++ran; }, 1000);
  clock.AdvanceTime(999);
  EXPECT_EQ(ran.load(), 0);
  // The thread sleeps in its socket server's Wait until the clock moves.
  clock.AdvanceTime(1);
  EXPECT_EQ(ran.load(), 1);
  network->Stop();
}

}  // namespace
}  // namespace rtc
