#include "rtc_base/async_resolver.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <netdb.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <string>
#include <vector>

#include "rtc_base/auto_socket_server_thread.h"
#include "rtc_base/net_helpers.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/socket_test_util.h"

namespace rtc {
namespace {

TEST(ResolveHostnameTest, LocalhostGivesLoopbackOnce) {
  std::vector<IPAddress> ips = {IPAddress(0x01020304u)};
  ASSERT_EQ(ResolveHostname("localhost", AF_INET, &ips), 0);
  ASSERT_FALSE(ips.empty());
  EXPECT_EQ(ips[0].ToString(), "127.0.0.1");
  for (size_t i = 0; i < ips.size(); ++i) {
    EXPECT_EQ(ips[i].family(), AF_INET);
    for (size_t j = i + 1; j < ips.size(); ++j) EXPECT_NE(ips[i], ips[j]) << "duplicate";
  }
}

TEST(ResolveHostnameTest, FailuresEmptyTheList) {
  for (const std::string& name :
       {std::string("no-such-host.invalid"), std::string(), std::string("local\0host", 10)}) {
    std::vector<IPAddress> ips = {IPAddress(0x01020304u)};
    int err = ResolveHostname(name, AF_INET, &ips);
    EXPECT_NE(err, 0) << name;
    EXPECT_TRUE(ips.empty());
    EXPECT_FALSE(ResolveErrorString(err).empty());
  }
}

// Placeholder endpoints live under the reserved domain: their lookups are
// answered here, never sent to a resolver off the host.
TEST(ResolveHostnameTest, ReservedInvalidDomainIsAnsweredLocally) {
  const struct {
    const char* name;
    bool reserved;
  } cases[] = {
      {"invalid", true},           {"report.zelk.invalid", true}, {"A.B.INVALID.", true},
      {"invalid.example", false},  {"notinvalid", false},         {"localhost", false},
      {"x.invalidx", false},       {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsReservedInvalidName(c.name), c.reserved) << c.name;
    if (c.reserved) {
      std::vector<IPAddress> ips = {IPAddress(0x01020304u)};
      EXPECT_EQ(ResolveHostname(c.name, AF_UNSPEC, &ips), EAI_NONAME) << c.name;
      EXPECT_TRUE(ips.empty());
    }
  }
}

TEST(ResolveHostnameTest, LiteralNeedsNoLookup) {
  std::vector<IPAddress> ips;
  ASSERT_EQ(ResolveHostname("10.9.8.7", AF_INET, &ips), 0);
  ASSERT_EQ(ips.size(), 1u);
  EXPECT_EQ(ips[0].ToString(), "10.9.8.7");
}

// Brings up loopback in the calling thread's network namespace.
bool LoopbackUp() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ifreq ifr = {};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags |= IFF_UP;
  ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  ::close(fd);
  return ok;
}

TEST(ResolveHostnameTest, LocalhostResolvesWithOnlyLoopback) {
  // A network namespace of our own (for this thread only) has nothing but
  // loopback, where AI_ADDRCONFIG alone finds no address at all.
  int unshare_error = 0;
  int result = -1;
  std::vector<IPAddress> ips;
  std::thread isolated([&] {
    if (::unshare(CLONE_NEWNET) != 0 || !LoopbackUp()) {
      unshare_error = errno;
      return;
    }
    result = ResolveHostname("localhost", AF_INET, &ips);
  });
  isolated.join();
  if (unshare_error != 0) GTEST_SKIP() << "no network namespace: errno " << unshare_error;
  ASSERT_EQ(result, 0) << ResolveErrorString(result);
  ASSERT_FALSE(ips.empty());
  EXPECT_EQ(ips[0].ToString(), "127.0.0.1");
}

class AsyncResolverTest : public ::testing::Test, public sigslot::has_slots<> {
 protected:
  void OnDone(AsyncResolverInterface* resolver) {
    ++done_;
    on_start_thread_ = Thread::Current() == &thread_;
    last_ = resolver;
    if (destroy_in_signal_) resolver->Destroy(false);
  }

  AsyncResolver* Start(const SocketAddress& addr, int family = AF_UNSPEC) {
    auto* resolver = new AsyncResolver();
    resolver->SignalDone.connect(this, &AsyncResolverTest::OnDone);
    resolver->Start(addr, family);
    return resolver;
  }

  PhysicalSocketServer ss_;
  AutoSocketServerThread thread_{&ss_};
  int done_ = 0;
  bool on_start_thread_ = false;
  bool destroy_in_signal_ = false;
  AsyncResolverInterface* last_ = nullptr;
};

TEST_F(AsyncResolverTest, ResolvesLocalhostOnTheStartingThread) {
  AsyncResolver* resolver = Start(SocketAddress("localhost", 443), AF_INET);
  EXPECT_EQ(done_, 0) << "the answer never comes inside Start";
  ASSERT_TRUE(RunUntil([&] { return done_ == 1; }));
  EXPECT_TRUE(on_start_thread_);
  EXPECT_EQ(last_, resolver);
  EXPECT_EQ(resolver->GetError(), 0);
  SocketAddress resolved;
  ASSERT_TRUE(resolver->GetResolvedAddress(AF_INET, &resolved));
  EXPECT_EQ(resolved.ipaddr().ToString(), "127.0.0.1");
  EXPECT_EQ(resolved.hostname(), "localhost");
  EXPECT_EQ(resolved.port(), 443);
  EXPECT_FALSE(resolver->GetResolvedAddress(AF_INET6, &resolved));
  EXPECT_EQ(resolver->address(), resolved);
  resolver->Destroy(false);
}

TEST_F(AsyncResolverTest, UnknownNameReportsAnError) {
  AsyncResolver* resolver = Start(SocketAddress("no-such-host.invalid", 80));
  ASSERT_TRUE(RunUntil([&] { return done_ == 1; }));
  EXPECT_NE(resolver->GetError(), 0);
  SocketAddress resolved;
  EXPECT_FALSE(resolver->GetResolvedAddress(AF_UNSPEC, &resolved));
  EXPECT_TRUE(resolver->addresses().empty());
  resolver->Destroy(false);
}

TEST_F(AsyncResolverTest, LiteralAnswersLaterToo) {
  AsyncResolver* resolver = Start(SocketAddress("::1", 5));
  EXPECT_EQ(done_, 0);
  ASSERT_TRUE(RunUntil([&] { return done_ == 1; }));
  SocketAddress resolved;
  ASSERT_TRUE(resolver->GetResolvedAddress(AF_INET6, &resolved));
  EXPECT_EQ(resolved.ToString(), "[::1]:5");
  resolver->Destroy(true);
}

TEST_F(AsyncResolverTest, DestroyedResolverNeverSignals) {
  for (bool wait : {false, true}) {
    AsyncResolver* resolver = Start(SocketAddress("localhost", 1));
    resolver->Destroy(wait);
  }
  thread_.ProcessMessages(200);
  EXPECT_EQ(done_, 0);
}

TEST_F(AsyncResolverTest, DestroyInsideSignalDoneIsSafe) {
  destroy_in_signal_ = true;
  Start(SocketAddress("localhost", 1));
  ASSERT_TRUE(RunUntil([&] { return done_ == 1; }));
  // ASan reports it if the resolver touched itself after being destroyed.
}

TEST(AsyncResolverNoThreadTest, ResolvesInPlaceWithoutAThread) {
  struct Receiver : public sigslot::has_slots<> {
    int done = 0;
    void OnDone(AsyncResolverInterface*) { ++done; }
  } receiver;
  Thread* saved = Thread::Current();
  ThreadManager::Instance()->SetCurrentThread(nullptr);
  auto* resolver = new AsyncResolver();
  resolver->SignalDone.connect(&receiver, &Receiver::OnDone);
  resolver->Start(SocketAddress("localhost", 1), AF_INET);
  ThreadManager::Instance()->SetCurrentThread(saved);
  EXPECT_EQ(receiver.done, 1);
  EXPECT_EQ(resolver->GetError(), 0);
  resolver->Destroy(false);
}

}  // namespace
}  // namespace rtc
