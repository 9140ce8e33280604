// Loss recovery of the association: datagrams are dropped under the
// transport (at ICE, after DTLS), so SCTP's own timers and acknowledgements
// must repair them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "p2p/base/packet_demux.h"
#include "pc/test/sctp_channel_pair.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace {

using test::ChannelLog;
using SctpLossTest = test::SctpChannelPairTest;

// A DTLS record this large carries a DATA chunk of a test message; SACKs
// and heartbeats are far smaller.
constexpr size_t kMessageSize = 1000;
constexpr size_t kDataDatagram = kMessageSize;

// What one side's link loses, on the network thread.
struct LossyLink {
  enum class Mode { kKeep, kDropNextData, kRandom };
  Mode mode = Mode::kKeep;
  std::mt19937 rng;
  double rate = 0;
  bool last_dropped = false;
  int dropped = 0;

  bool Keep(const char* d, size_t n) {
    if (cricket::ClassifyPacket(reinterpret_cast<const uint8_t*>(d), n) !=
            cricket::PacketKind::kDtls ||
        n < kDataDatagram) {
      return true;
    }
    bool drop = false;
    if (mode == Mode::kDropNextData) {
      drop = true;
      mode = Mode::kKeep;
    } else if (mode == Mode::kRandom) {
      // At most one loss in a row, so each message is lost at most once and
      // every stall below is one retransmission time-out.
      drop = !last_dropped && std::uniform_real_distribution<double>(0, 1)(rng) < rate;
    }
    last_dropped = drop;
    if (drop) ++dropped;
    return !drop;
  }
};

void Install(cricket::P2PTransportChannel* ice, LossyLink* link) {
  ice->SetSendFilterForTesting([link](const char* d, size_t n) { return link->Keep(d, n); });
}

std::string Message(int i) {
  std::string m = std::to_string(i) + ":";
  m.resize(kMessageSize, 'x');
  return m;
}

// Echoes every message back on the channel it came in on.
class Echo : public DataChannelObserver {
 public:
  void OnStateChange() override {}
  void OnMessage(const DataBuffer& b) override { ch->Send(b); }
  DataChannelInterface* ch = nullptr;
};

// The arrival time (fake clock) of each message a channel receives.
class Arrivals : public DataChannelObserver {
 public:
  void OnStateChange() override {}
  void OnMessage(const DataBuffer& b) override {
    std::lock_guard<std::mutex> lock(mu);
    messages.push_back(b.data.ToString());
    at_ms.push_back(rtc::TimeMillis());
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mu);
    return messages.size();
  }
  std::mutex mu;
  std::vector<std::string> messages;
  std::vector<int64_t> at_ms;
};

class SctpLossFixture : public SctpLossTest {
 protected:
  // usrsctp measures round trips on the wall clock while its timers run on
  // the fake one: slow fake time down so that a loaded machine's real delays
  // do not look like lost acknowledgements.
  bool WaitPaced(std::function<bool()> cond, int max_ms) {
    return rtc::WaitWithFakeClock(clock_, cond, max_ms, 5, std::chrono::milliseconds(1));
  }
  void OpenPair() {
    DataChannelInit init;
    init.negotiated = true;
    init.id = 1;
    ca_ = a_.controller->CreateDataChannel("loss", init);
    cb_ = b_.controller->CreateDataChannel("loss", init);
    ASSERT_TRUE(ca_ && cb_);
    ASSERT_TRUE(WaitOpen(ca_.get()) && WaitOpen(cb_.get()));
    Run([&] {
      Install(a_.ice.get(), &link_a_);
      Install(b_.ice.get(), &link_b_);
    });
  }
  void TearDown() override {
    if (ca_) ca_->UnregisterObserver();
    if (cb_) cb_->UnregisterObserver();
    Run([&] {
      a_.ice->SetSendFilterForTesting(nullptr);
      b_.ice->SetSendFilterForTesting(nullptr);
    });
    SctpLossTest::TearDown();
  }

  LossyLink link_a_, link_b_;
  rtc::scoped_refptr<DataChannelInterface> ca_, cb_;
  // Observers outlive the test body: they are unregistered in TearDown.
  Arrivals got_a_, got_b_;
  Echo echo_b_;
};

// Only a time-out can repair a lost last message: nothing behind it makes
// the peer report the gap. The old one-second floor made that a stall.
TEST_F(SctpLossFixture, LostTailMessageIsRepairedWithinAFewRoundTrips) {
  OpenPair();
  Arrivals& got = got_b_;
  cb_->RegisterObserver(&got);
  // Warm up the round-trip estimate.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(ca_->Send(DataBuffer(Message(i))));
  ASSERT_TRUE(WaitPaced([&] { return got.count() == 20; }, 10000));
  ASSERT_TRUE(WaitPaced([&] { return ca_->buffered_amount() == 0; }, 10000));
  // Let the last acknowledgement in before the tail goes.
  WaitPaced([] { return false; }, 200);
  Run([&] { link_a_.mode = LossyLink::Mode::kDropNextData; });
  const int64_t sent_at = rtc::TimeMillis();
  ASSERT_TRUE(ca_->Send(DataBuffer(Message(20))));
  ASSERT_TRUE(WaitPaced([&] { return got.count() == 21; }, 10000));
  int dropped = net_->Invoke<int>(RTC_FROM_HERE, [&] { return link_a_.dropped; });
  EXPECT_EQ(1, dropped);
  std::lock_guard<std::mutex> lock(got.mu);
  EXPECT_EQ(Message(20), got.messages[20]);
  EXPECT_LT(got.at_ms[20] - sent_at, 900) << "the lost tail waited for a long time-out";
}

struct EchoCase {
  const char* name;
  uint32_t seed;
  bool burst;  // all messages at once, else one at a time
};

class SctpEchoLossTest : public SctpLossFixture,
                         public ::testing::WithParamInterface<EchoCase> {};

// Echo runs of 100 messages with 5% of the data datagrams lost each way
// never stall for long: each loss costs one short time-out at most, where
// the old one-second floor stalled the run.
TEST_P(SctpEchoLossTest, EchoRunWithLossNeverStalls) {
  const EchoCase& c = GetParam();
  constexpr int kMessages = 100;
  OpenPair();
  echo_b_.ch = cb_.get();
  cb_->RegisterObserver(&echo_b_);
  Arrivals& back = got_a_;
  ca_->RegisterObserver(&back);
  Run([&] {
    for (LossyLink* l : {&link_a_, &link_b_}) {
      l->mode = LossyLink::Mode::kRandom;
      l->rate = 0.05;
    }
    link_a_.rng.seed(c.seed);
    link_b_.rng.seed(c.seed * 7919 + 1);
  });
  int64_t start = rtc::TimeMillis();
  if (c.burst) {
    for (int i = 0; i < kMessages; ++i) ASSERT_TRUE(ca_->Send(DataBuffer(Message(i))));
    ASSERT_TRUE(WaitPaced([&] { return back.count() == kMessages; }, 60000));
  } else {
    for (int i = 0; i < kMessages; ++i) {
      ASSERT_TRUE(ca_->Send(DataBuffer(Message(i))));
      ASSERT_TRUE(WaitPaced([&] { return back.count() == static_cast<size_t>(i + 1); }, 60000));
    }
  }
  int dropped = net_->Invoke<int>(RTC_FROM_HERE, [&] { return link_a_.dropped + link_b_.dropped; });
  EXPECT_GT(dropped, 0);
  std::lock_guard<std::mutex> lock(back.mu);
  int64_t longest = 0, prev = start;
  for (int i = 0; i < kMessages; ++i) {
    EXPECT_EQ(Message(i), back.messages[i]);
    longest = std::max(longest, back.at_ms[i] - prev);
    prev = back.at_ms[i];
  }
  EXPECT_LT(longest, 900) << dropped << " datagrams lost, total "
                          << back.at_ms.back() - start << " ms";
}

INSTANTIATE_TEST_SUITE_P(Seeds, SctpEchoLossTest,
                         ::testing::Values(EchoCase{"one_at_a_time_1", 1, false},
                                           EchoCase{"one_at_a_time_2", 2, false},
                                           EchoCase{"burst_1", 1, true},
                                           EchoCase{"burst_2", 2, true}),
                         [](const ::testing::TestParamInfo<EchoCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace webrtc
