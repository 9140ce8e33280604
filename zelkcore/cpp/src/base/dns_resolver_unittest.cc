#include "base/dns_resolver.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <thread>

#include "rtc_base/thread.h"

namespace zelk {
namespace {

class DoneWatcher : public sigslot::has_slots<> {
 public:
  DoneWatcher() = default;
  void OnDone(DnsResolver* resolver) {
    resolver_ = resolver;
    thread_id_ = std::this_thread::get_id();
    ++calls_;
  }
  DnsResolver* resolver_ = nullptr;
  std::thread::id thread_id_;
  int calls_ = 0;
};

class DnsResolverTest : public ::testing::Test {
 protected:
  // Starts a lookup of `names` and runs this thread's queue until it ends.
  DnsResolver* Resolve(const std::vector<std::string>& names) {
    std::vector<rtc::SocketAddress> addresses;
    for (const auto& name : names) addresses.emplace_back(name, 0);
    auto* resolver = new DnsResolver();
    resolver->SignalDone.connect(&watcher_, &DoneWatcher::OnDone);
    resolver->Start(addresses);
    for (int i = 0; i < 200 && watcher_.calls_ == 0; ++i) thread_.ProcessMessages(50);
    return resolver;
  }

  rtc::AutoThread thread_;
  DoneWatcher watcher_;
};

TEST_F(DnsResolverTest, ErrorIsMinusOneBeforeAnyLookup) {
  auto* resolver = new DnsResolver();
  EXPECT_EQ(-1, resolver->GetError());
  resolver->Destroy(false);
}

TEST_F(DnsResolverTest, ResolvesOnWorkerAndReportsOnStartingThread) {
  DnsResolver* resolver = Resolve({"localhost"});
  ASSERT_EQ(1, watcher_.calls_);
  EXPECT_EQ(resolver, watcher_.resolver_);
  EXPECT_EQ(std::this_thread::get_id(), watcher_.thread_id_);
  EXPECT_EQ(0, resolver->GetError());
  ASSERT_EQ(1u, resolver->results().size());
  ASSERT_FALSE(resolver->results()[0].empty());
  for (const auto& ip : resolver->results()[0]) EXPECT_EQ(AF_INET, ip.family());
  EXPECT_EQ("127.0.0.1", resolver->results()[0][0].ToString());
  resolver->Destroy(true);
}

TEST_F(DnsResolverTest, OnlyLastErrorIsKept) {
  struct {
    std::vector<std::string> names;
    bool error_is_zero;
    std::vector<bool> empty;
  } cases[] = {
      // A failed first name, a good second one: the code says success.
      {{"no-such-host.invalid", "localhost"}, true, {true, false}},
      {{"localhost", "no-such-host.invalid"}, false, {false, true}},
      // Only ::1 in Debian's hosts file (absent elsewhere), and only IPv4 is
      // asked for: no address either way.
      {{"ip6-localhost"}, false, {true}},
      {{"::1"}, false, {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names[0]);
    watcher_.calls_ = 0;
    DnsResolver* resolver = Resolve(c.names);
    ASSERT_EQ(1, watcher_.calls_);
    EXPECT_EQ(c.error_is_zero, resolver->GetError() == 0);
    ASSERT_EQ(c.names.size(), resolver->results().size());
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(c.empty[i], resolver->results()[i].empty()) << c.names[i];
    }
    resolver->Destroy(true);
  }
}

TEST_F(DnsResolverTest, DestroyWhileRunningDeliversNoSignal) {
  auto* resolver = new DnsResolver();
  resolver->SignalDone.connect(&watcher_, &DoneWatcher::OnDone);
  resolver->Start({rtc::SocketAddress("localhost", 0)});
  resolver->Destroy(true);
  for (int i = 0; i < 5; ++i) thread_.ProcessMessages(10);
  EXPECT_EQ(0, watcher_.calls_);
}

}  // namespace
}  // namespace zelk
