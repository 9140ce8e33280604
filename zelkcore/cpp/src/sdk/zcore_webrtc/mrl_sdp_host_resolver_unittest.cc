#include "sdk/zcore_webrtc/mrl_sdp_host_resolver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rtc_base/thread.h"

namespace zelk {
namespace {

std::string Candidate(const std::string& address, const std::string& proto = "udp") {
  return "a=candidate:1 1 " + proto + " 2130706431 " + address + " 40000 typ host\r\n";
}

std::string Answer(const std::vector<std::string>& addresses) {
  std::string sdp = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\nc=IN IP4 0.0.0.0\r\n";
  for (const std::string& a : addresses) sdp += Candidate(a);
  return sdp;
}

TEST(MrlSdpHostResolverTest, HostNamesTable) {
  struct Case {
    std::string sdp;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {Answer({"127.0.0.1", "10.0.0.2"}), {}},
      {Answer({"media.example", "127.0.0.1", "media.example"}), {"media.example"}},
      {Answer({"b.example", "a.example"}), {"a.example", "b.example"}},
      // An IPv6 literal is not a dotted IPv4 address: it goes to the lookup.
      {Answer({"::1"}), {"::1"}},
      // Too short to carry an address: skipped, never read past its end.
      {"a=candidate:1 1 udp 2130706431 short.example\r\n", {}},
      {"a=candidate:1\r\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.names, MrlSdpHostResolver::HostNames(c.sdp)) << c.sdp;
  }
}

TEST(MrlSdpHostResolverTest, ReplaceHostTable) {
  struct Case {
    const char* sdp;
    const char* name;
    const char* address;
    const char* out;
  };
  const Case cases[] = {
      {"x a.example y a.example\r\n", "a.example", "1.2.3.4", "x 1.2.3.4 y 1.2.3.4\r\n"},
      // Only whole names: a longer name that ends in this one stays.
      {"x b.a.example a.example\r\n", "a.example", "1.2.3.4", "x b.a.example 1.2.3.4\r\n"},
      {"a.example", "a.example", "1.2.3.4", "1.2.3.4"},
      // An address that contains the name is not scanned again.
      {"h h", "h", "h.h", "h.h h.h"},
      {"nothing here", "a.example", "1.2.3.4", "nothing here"},
      {"x y", "", "1.2.3.4", "x y"},
      {"a=x:h.example\r\n", "h.example", "1.2.3.4", "a=x:1.2.3.4\r\n"},
      {"c ::1 ::10\r\n", "::1", "1.2.3.4", "c 1.2.3.4 ::10\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.out, MrlSdpHostResolver::ReplaceHost(c.sdp, c.name, c.address)) << c.sdp;
  }
}

// Lookups report back on the thread that started them, so every step runs on
// a thread of ours that processes messages.
class MrlSdpHostResolverRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = rtc::Thread::Create();
    thread_->SetName("zelkcore_thread", nullptr);
    ASSERT_TRUE(thread_->Start());
    thread_->Invoke<void>(RTC_FROM_HERE, [this] {
      resolver_ = std::make_unique<MrlSdpHostResolver>(
          true, [this](const std::string& sdp) { applied_.push_back(sdp); },
          [this](const std::string& error) { failures_.push_back(error); });
    });
  }
  void TearDown() override {
    thread_->Invoke<void>(RTC_FROM_HERE, [this] { resolver_.reset(); });
    thread_->Stop();
  }

  void Process(const std::string& sdp) {
    thread_->Invoke<void>(RTC_FROM_HERE, [&] { resolver_->Process(sdp); });
  }
  // Until `n` texts were handed on (applied or failed), at most 10 s.
  bool WaitDone(size_t n) {
    for (int i = 0; i < 1000; ++i) {
      size_t done = thread_->Invoke<size_t>(RTC_FROM_HERE,
                                            [this] { return applied_.size() + failures_.size(); });
      if (done >= n) return true;
      rtc::Thread::SleepMs(10);
    }
    return false;
  }
  size_t Pending() {
    return thread_->Invoke<size_t>(RTC_FROM_HERE, [this] { return resolver_->pending(); });
  }

  std::unique_ptr<rtc::Thread> thread_;
  std::unique_ptr<MrlSdpHostResolver> resolver_;
  std::vector<std::string> applied_;
  std::vector<std::string> failures_;
};

TEST_F(MrlSdpHostResolverRunTest, LiteralsApplyAtOnce) {
  std::string sdp = Answer({"127.0.0.1"});
  Process(sdp);
  ASSERT_EQ(1u, applied_.size());
  EXPECT_EQ(sdp, applied_[0]);
  EXPECT_EQ(0u, Pending());
}

TEST_F(MrlSdpHostResolverRunTest, NameIsReplacedEverywhere) {
  Process(Answer({"localhost", "localhost"}) + "a=x:localhost\r\n");
  ASSERT_TRUE(WaitDone(1));
  ASSERT_EQ(1u, applied_.size());
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(std::string::npos, applied_[0].find("localhost"));
  EXPECT_EQ(Answer({"127.0.0.1", "127.0.0.1"}) + "a=x:127.0.0.1\r\n", applied_[0]);
}

TEST_F(MrlSdpHostResolverRunTest, FailedNameIsReportedNeverAppliedEmpty) {
  struct Case {
    std::vector<std::string> names;
  };
  // The second case has the failing name first: the lookup's last code is
  // success, but the name has no address.
  const Case cases[] = {{{"no-such-host.invalid"}}, {{"localhost", "bad.invalid"}}};
  size_t done = 0;
  for (const Case& c : cases) {
    Process(Answer(c.names));
    ++done;
    ASSERT_TRUE(WaitDone(done));
  }
  EXPECT_TRUE(applied_.empty());
  ASSERT_EQ(2u, failures_.size());
  EXPECT_NE(std::string::npos, failures_[0].find("no-such-host.invalid"));
  EXPECT_NE(std::string::npos, failures_[1].find("bad.invalid"));
  EXPECT_EQ(std::string::npos, failures_[1].find("localhost"));
  EXPECT_EQ(0u, Pending());
}

TEST_F(MrlSdpHostResolverRunTest, TextsAreHandedOnInArrivalOrder) {
  // The second text needs no lookup but must wait for the first.
  std::string first = Answer({"localhost"}) + "a=first\r\n";
  std::string second = Answer({"127.0.0.1"}) + "a=second\r\n";
  std::string third = Answer({"no-such-host.invalid"}) + "a=third\r\n";
  std::string fourth = Answer({"localhost"}) + "a=fourth\r\n";
  thread_->Invoke<void>(RTC_FROM_HERE, [&] {
    resolver_->Process(first);
    resolver_->Process(second);
    resolver_->Process(third);
    resolver_->Process(fourth);
  });
  ASSERT_TRUE(WaitDone(4));
  ASSERT_EQ(3u, applied_.size());
  EXPECT_NE(std::string::npos, applied_[0].find("a=first"));
  EXPECT_EQ(second, applied_[1]);
  EXPECT_NE(std::string::npos, applied_[2].find("a=fourth"));
  EXPECT_EQ(1u, failures_.size());
}

TEST_F(MrlSdpHostResolverRunTest, StopDropsPendingTexts) {
  thread_->Invoke<void>(RTC_FROM_HERE, [&] {
    resolver_->Process(Answer({"localhost"}));
    resolver_->Stop();
  });
  EXPECT_EQ(0u, Pending());
  // A late completion, if any, must not reach the callbacks.
  Process(Answer({"127.0.0.1"}));
  ASSERT_EQ(1u, applied_.size());
  EXPECT_TRUE(failures_.empty());
}

}  // namespace
}  // namespace zelk
