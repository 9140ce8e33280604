#include "net/protocol/kcp/ikcp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace zelk {
namespace {

using Bytes = std::vector<uint8_t>;

// Two engines joined by an in-process link that loses, delays, reorders and
// duplicates datagrams with a seeded generator, on a virtual clock.
class LossyLink {
 public:
  struct Conditions {
    int loss_percent = 0;
    int duplicate_percent = 0;
    uint32_t min_delay = 5;
    uint32_t max_delay = 5;  // a spread reorders datagrams
  };

  LossyLink(uint32_t seed, Conditions conditions) : rng_(seed), cond_(conditions) {
    a_ = Ikcp::Create(0x11223344, nullptr);
    b_ = Ikcp::Create(0x11223344, nullptr);
    a_->SetOutput([this](const uint8_t* d, size_t n, Ikcp*, void*) { Carry(d, n, true); });
    b_->SetOutput([this](const uint8_t* d, size_t n, Ikcp*, void*) { Carry(d, n, false); });
    a_->SetClock([this] { return now_; });
    b_->SetClock([this] { return now_; });
  }

  Ikcp* a() { return a_.get(); }
  Ikcp* b() { return b_.get(); }
  uint32_t now() const { return now_; }
  const std::vector<Bytes>& sent_by_a() const { return sent_by_a_; }

  // Advances the clock by `ms`, delivering what is due and updating both.
  void Step(uint32_t ms) {
    now_ += ms;
    for (auto it = in_flight_.begin(); it != in_flight_.end() && it->first <= now_;) {
      Flight flight = it->second;
      it = in_flight_.erase(it);
      (flight.to_b ? b_ : a_)->Input(flight.data.data(), static_cast<long>(flight.data.size()));
    }
    a_->Update(now_);
    b_->Update(now_);
  }

 private:
  struct Flight {
    bool to_b;
    Bytes data;
  };

  void Carry(const uint8_t* d, size_t n, bool from_a) {
    EXPECT_LE(n, (from_a ? a_ : b_)->mtu());
    Bytes data(d, d + n);
    if (from_a) sent_by_a_.push_back(data);
    std::uniform_int_distribution<int> percent(0, 99);
    if (percent(rng_) < cond_.loss_percent) return;
    int copies = percent(rng_) < cond_.duplicate_percent ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
      std::uniform_int_distribution<uint32_t> delay(cond_.min_delay, cond_.max_delay);
      in_flight_.emplace(now_ + delay(rng_), Flight{from_a, data});
    }
  }

  std::mt19937 rng_;
  Conditions cond_;
  std::unique_ptr<Ikcp> a_;
  std::unique_ptr<Ikcp> b_;
  uint32_t now_ = 1;
  std::multimap<uint32_t, Flight> in_flight_;
  std::vector<Bytes> sent_by_a_;
};

std::string Receive(Ikcp* kcp) {
  int size = kcp->PeekSize();
  if (size < 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  int got = kcp->Recv(reinterpret_cast<uint8_t*>(&out[0]), size);
  EXPECT_EQ(got, size);
  return out;
}

std::string MakeMessage(uint32_t i, size_t size) {
  std::string m = "m" + std::to_string(i) + ":";
  while (m.size() < size) m.push_back(static_cast<char>('a' + (m.size() + i) % 26));
  m.resize(std::max<size_t>(size, 1));
  return m;
}

void Tune(Ikcp* kcp) {
  kcp->NoDelay(1, 10, 2, 1);
  kcp->WndSize(128, 2048);
  kcp->SetMtu(1350);
  kcp->SetResendGrowth(40);
}

struct LinkCase {
  const char* name;
  uint32_t seed;
  LossyLink::Conditions conditions;
};

class EngineOverLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(EngineOverLinkTest, DeliversEveryMessageInOrderBothWays) {
  const LinkCase& c = GetParam();
  LossyLink link(c.seed, c.conditions);
  Tune(link.a());
  Tune(link.b());
  std::mt19937 sizes(c.seed + 1);
  std::uniform_int_distribution<size_t> size_of(1, 4000);  // up to 4 fragments
  constexpr uint32_t kMessages = 200;
  std::vector<std::string> to_b, to_a;
  for (uint32_t i = 0; i < kMessages; ++i) {
    to_b.push_back(MakeMessage(i, size_of(sizes)));
    to_a.push_back(MakeMessage(i + 1000, size_of(sizes)));
  }
  std::vector<std::string> at_b, at_a;
  uint32_t next = 0;
  for (int step = 0; step < 200000 && (at_b.size() < kMessages || at_a.size() < kMessages);
       ++step) {
    if (next < kMessages && step % 3 == 0) {
      ASSERT_EQ(0, link.a()->Send(reinterpret_cast<const uint8_t*>(to_b[next].data()),
                                  static_cast<int>(to_b[next].size())));
      ASSERT_EQ(0, link.b()->Send(reinterpret_cast<const uint8_t*>(to_a[next].data()),
                                  static_cast<int>(to_a[next].size())));
      ++next;
    }
    link.Step(5);
    for (std::string m = Receive(link.b()); !m.empty(); m = Receive(link.b())) at_b.push_back(m);
    for (std::string m = Receive(link.a()); !m.empty(); m = Receive(link.a())) at_a.push_back(m);
  }
  EXPECT_EQ(at_b, to_b);
  EXPECT_EQ(at_a, to_a);
  EXPECT_EQ(0, link.a()->state());
}

INSTANTIATE_TEST_SUITE_P(
    Links, EngineOverLinkTest,
    ::testing::Values(LinkCase{"clean", 1, {0, 0, 5, 5}},
                      LinkCase{"loss10", 2, {10, 0, 5, 5}},
                      LinkCase{"loss30", 3, {30, 0, 5, 20}},
                      LinkCase{"reorder", 4, {0, 0, 1, 60}},
                      LinkCase{"duplicate", 5, {0, 40, 2, 10}},
                      LinkCase{"all", 6, {20, 20, 1, 80}}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(IkcpTest, SegmentHeaderGoldenBytes) {
  KcpHeader h;
  h.conv = 0x01020304;
  h.cmd = kKcpCmdPush;
  h.frg = 0x0506;
  h.wnd = 0x0708;
  h.ts = 0x090A0B0C;
  h.sn = 0x0D0E0F10;
  h.una = 0x11121314;
  h.len = 0x15161718;
  uint8_t out[kKcpHeaderSize];
  EXPECT_EQ(out + 26, KcpEncodeHeader(h, out));
  const uint8_t kGolden[kKcpHeaderSize] = {
      0x04, 0x03, 0x02, 0x01, 0x51, 0x00, 0x06, 0x05, 0x08, 0x07, 0x0C, 0x0B, 0x0A,
      0x09, 0x10, 0x0F, 0x0E, 0x0D, 0x14, 0x13, 0x12, 0x11, 0x18, 0x17, 0x16, 0x15};
  EXPECT_EQ(0, std::memcmp(out, kGolden, sizeof(kGolden)));
  KcpHeader back = KcpDecodeHeader(kGolden);
  EXPECT_EQ(back.conv, h.conv);
  EXPECT_EQ(back.cmd, h.cmd);
  EXPECT_EQ(back.frg, h.frg);
  EXPECT_EQ(back.wnd, h.wnd);
  EXPECT_EQ(back.ts, h.ts);
  EXPECT_EQ(back.sn, h.sn);
  EXPECT_EQ(back.una, h.una);
  EXPECT_EQ(back.len, h.len);
}

TEST(IkcpTest, Defaults) {
  auto kcp = Ikcp::Create(7, nullptr);
  ASSERT_TRUE(kcp);
  EXPECT_EQ(1400u, kcp->mtu());
  EXPECT_EQ(1374u, kcp->mss());
  EXPECT_EQ(200u, kcp->rx_rto());
  EXPECT_EQ(100u, kcp->rx_minrto());
  EXPECT_EQ(20, kcp->last_rtt());
  EXPECT_EQ(2048u, kcp->rcv_wnd());
  EXPECT_EQ(2048u, kcp->rmt_wnd());
  EXPECT_EQ(32u, kcp->snd_wnd());
  EXPECT_EQ(100u, kcp->interval());
  EXPECT_EQ(50, kcp->resend_growth());
  EXPECT_EQ(100, kcp->upload_arrival_rate());
  EXPECT_EQ(100, kcp->download_arrival_rate());
  KcpStats stats = kcp->TakeStats();
  EXPECT_EQ(60000u, stats.min_rtt);
  EXPECT_EQ(0u, stats.datagrams_emitted);
}

TEST(IkcpTest, Settings) {
  auto kcp = Ikcp::Create(7, nullptr);
  kcp->WndSize(-1, 100);
  EXPECT_EQ(32u, kcp->snd_wnd());
  EXPECT_EQ(2048u, kcp->rcv_wnd());
  kcp->WndSize(64, 4096);
  EXPECT_EQ(64u, kcp->snd_wnd());
  EXPECT_EQ(4096u, kcp->rcv_wnd());

  EXPECT_EQ(kKcpMtuTooSmall, kcp->SetMtu(49));
  EXPECT_EQ(1400u, kcp->mtu());
  EXPECT_EQ(0, kcp->SetMtu(1350));
  EXPECT_EQ(1324u, kcp->mss());

  EXPECT_EQ(0, kcp->NoDelay(1, 1, 2, 1));
  EXPECT_EQ(20u, kcp->rx_minrto());
  EXPECT_EQ(10u, kcp->interval());
  EXPECT_EQ(2u, kcp->fastresend());
  EXPECT_TRUE(kcp->nocwnd());
  kcp->NoDelay(0, 9000, -1, -1);
  EXPECT_EQ(100u, kcp->rx_minrto());
  EXPECT_EQ(5000u, kcp->interval());
  EXPECT_EQ(2u, kcp->fastresend());

  kcp->SetResendGrowth(5);
  EXPECT_EQ(10, kcp->resend_growth());
  kcp->SetResendGrowth(500);
  EXPECT_EQ(100, kcp->resend_growth());
}

TEST(IkcpTest, SendLimits) {
  auto kcp = Ikcp::Create(7, nullptr);
  std::vector<uint8_t> big(2047 * kcp->mss() + 1, 'x');
  EXPECT_EQ(kKcpSendTooManyFragments, kcp->Send(big.data(), static_cast<int>(big.size())));
  EXPECT_EQ(0u, kcp->WaitSend());
  EXPECT_EQ(0, kcp->Send(big.data(), static_cast<int>(big.size() - 1)));
  EXPECT_EQ(2047u, kcp->WaitSend());
  EXPECT_EQ(kKcpSendNegativeLength, kcp->Send(big.data(), -1));
}

TEST(IkcpTest, ReceiveResults) {
  LossyLink link(9, {});
  uint8_t buf[8];
  EXPECT_EQ(kKcpRecvQueueEmpty, link.b()->Recv(buf, sizeof(buf)));
  EXPECT_EQ(kKcpRecvQueueEmpty, link.b()->PeekSize());
  const std::string msg = "0123456789";
  link.a()->Send(reinterpret_cast<const uint8_t*>(msg.data()), static_cast<int>(msg.size()));
  for (int i = 0; i < 40; ++i) link.Step(10);
  EXPECT_EQ(10, link.b()->PeekSize());
  EXPECT_EQ(kKcpRecvBufferSmall, link.b()->Recv(buf, sizeof(buf)));
  EXPECT_EQ(msg, Receive(link.b()));
}

// Builds one datagram out of segments.
class DatagramBuilder {
 public:
  explicit DatagramBuilder(uint32_t conv) : conv_(conv) {}
  DatagramBuilder& Segment(uint16_t cmd, uint32_t sn, uint32_t ts, const Bytes& body,
                           uint32_t len, uint16_t frg = 0, uint16_t wnd = 2048,
                           uint32_t una = 0) {
    KcpHeader h;
    h.conv = conv_;
    h.cmd = cmd;
    h.frg = frg;
    h.wnd = wnd;
    h.ts = ts;
    h.sn = sn;
    h.una = una;
    h.len = len;
    uint8_t head[kKcpHeaderSize];
    KcpEncodeHeader(h, head);
    bytes_.insert(bytes_.end(), head, head + sizeof(head));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  DatagramBuilder& Push(uint32_t sn, const std::string& text, uint16_t frg = 0) {
    return Segment(kKcpCmdPush, sn, 0, Bytes(text.begin(), text.end()),
                   static_cast<uint32_t>(text.size()), frg);
  }
  DatagramBuilder& LossAsk(uint32_t sn, uint32_t ts, uint32_t emitted) {
    Bytes body(4);
    KcpPutU32(body.data(), emitted);
    return Segment(kKcpCmdLossAsk, sn, ts, body, 0);
  }
  DatagramBuilder& LossTell(uint32_t sn, uint32_t ts, uint16_t rate) {
    Bytes body(2);
    KcpPutU16(body.data(), rate);
    return Segment(kKcpCmdLossTell, sn, ts, body, 0);
  }
  DatagramBuilder& Raw(const Bytes& raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }
  Bytes Take() { return std::move(bytes_); }

 private:
  uint32_t conv_;
  Bytes bytes_;
};

// One engine with a recording output and a settable clock.
struct Harness {
  Harness() : kcp(Ikcp::Create(kConv, nullptr)) {
    kcp->SetOutput([this](const uint8_t* d, size_t n, Ikcp*, void*) { out.emplace_back(d, d + n); });
    kcp->SetClock([this] { return clock; });
  }
  int Input(const Bytes& d) { return kcp->Input(d.data(), static_cast<long>(d.size())); }
  static constexpr uint32_t kConv = 42;
  std::unique_ptr<Ikcp> kcp;
  std::vector<Bytes> out;
  uint32_t clock = 0;
};

struct MalformedCase {
  const char* name;
  Bytes datagram;
  int want;
};

Bytes Header(uint32_t conv, uint16_t cmd, uint32_t len, const Bytes& body = {}) {
  return DatagramBuilder(conv).Segment(cmd, 0, 0, body, len).Take();
}

class IkcpMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(IkcpMalformedTest, RejectedAndCounted) {
  Harness h;
  const MalformedCase& c = GetParam();
  EXPECT_EQ(c.want, h.Input(c.datagram));
  EXPECT_EQ(1u, h.kcp->datagrams_received());
  KcpStats stats = h.kcp->TakeStats();
  EXPECT_EQ(1u, stats.datagrams_received);
  EXPECT_EQ(c.datagram.size(), stats.bytes_received);
  EXPECT_EQ(kKcpRecvQueueEmpty, h.kcp->PeekSize());
}

Bytes Truncated(Bytes b, size_t drop) {
  b.resize(b.size() - drop);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IkcpMalformedTest,
    ::testing::Values(
        MalformedCase{"Empty", {}, kKcpInputTooShort},
        MalformedCase{"Bytes25", Bytes(25, 0), kKcpInputTooShort},
        MalformedCase{"ConvDiffers", Header(43, kKcpCmdAck, 0), kKcpInputConvMismatch},
        MalformedCase{"LenPastEnd", Header(42, kKcpCmdPush, 5, Bytes(4, 'x')),
                      kKcpInputBadLength},
        MalformedCase{"LenNegative", Header(42, kKcpCmdPush, 0x80000000u, Bytes(4, 'x')),
                      kKcpInputBadLength},
        MalformedCase{"CommandLow", Header(42, 80, 0), kKcpInputBadCommand},
        MalformedCase{"CommandHigh", Header(42, 87, 0), kKcpInputBadCommand},
        MalformedCase{"NarrowHeaderPush", Header(42, 1, 0), kKcpInputBadCommand},
        MalformedCase{"LossAskWithoutCount", Header(42, kKcpCmdLossAsk, 0),
                      kKcpInputBadLength},
        MalformedCase{"LossAskShortCount", Header(42, kKcpCmdLossAsk, 0, Bytes(3, 0)),
                      kKcpInputBadLength},
        MalformedCase{"LossTellWithoutRate", Header(42, kKcpCmdLossTell, 0),
                      kKcpInputBadLength},
        MalformedCase{"LossTellShortRate", Header(42, kKcpCmdLossTell, 0, Bytes(1, 0)),
                      kKcpInputBadLength},
        MalformedCase{"SecondSegmentTruncated",
                      Truncated(DatagramBuilder(42).Push(5, "abc").Push(6, "defgh").Take(), 2),
                      kKcpInputBadLength}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST(IkcpTest, TrailingBytesShorterThanHeaderAreIgnored) {
  Harness h;
  Bytes d = DatagramBuilder(42).Push(0, "hi").Raw(Bytes(10, 0xEE)).Take();
  EXPECT_EQ(0, h.Input(d));
  EXPECT_EQ(2, h.kcp->PeekSize());
}

TEST(IkcpTest, LossAskFollowedByPushIsParsedCompletely) {
  Harness h;
  h.kcp->Update(100);
  Bytes d = DatagramBuilder(42).LossAsk(0, 77, 10).Push(0, "after").Take();
  EXPECT_EQ(0, h.Input(d));
  std::string got = Receive(h.kcp.get());
  EXPECT_EQ("after", got);
  // The loss-tell went out at once: 28 bytes echoing ts and sn.
  ASSERT_EQ(1u, h.out.size());
  ASSERT_EQ(28u, h.out[0].size());
  KcpHeader tell = KcpDecodeHeader(h.out[0].data());
  EXPECT_EQ(kKcpCmdLossTell, tell.cmd);
  EXPECT_EQ(77u, tell.ts);
  EXPECT_EQ(0u, tell.sn);
  EXPECT_EQ(0u, tell.len);
  EXPECT_EQ(100, KcpGetU16(h.out[0].data() + 26));
}

TEST(IkcpTest, DownloadRateComputedEverySixLossAsks) {
  Harness h;
  // Peer announces 0 emitted at loss-ask 0: nothing computed yet.
  EXPECT_EQ(0, h.Input(DatagramBuilder(42).LossAsk(0, 1, 0).Take()));
  EXPECT_EQ(100, h.kcp->download_arrival_rate());
  // 270 datagrams arrive here in all (this loss-ask included)...
  for (int i = 0; i < 268; ++i) h.Input(DatagramBuilder(42).Segment(kKcpCmdWindowTell, 0, 0, {}, 0).Take());
  // ...a loss-ask 5 steps later still answers the old rate.
  h.out.clear();
  EXPECT_EQ(0, h.Input(DatagramBuilder(42).LossAsk(5, 2, 150).Take()));
  EXPECT_EQ(100, h.kcp->download_arrival_rate());
  ASSERT_EQ(1u, h.out.size());
  EXPECT_EQ(100, KcpGetU16(h.out[0].data() + 26));
  // At step 6: 270 received against 300 announced.
  h.out.clear();
  EXPECT_EQ(0, h.Input(DatagramBuilder(42).LossAsk(6, 3, 300).Take()));
  EXPECT_EQ(90, h.kcp->download_arrival_rate());
  ASSERT_EQ(1u, h.out.size());
  EXPECT_EQ(90, KcpGetU16(h.out[0].data() + 26));
  // A peer whose count did not move gives 0.
  EXPECT_EQ(0, h.Input(DatagramBuilder(42).LossAsk(12, 4, 300).Take()));
  EXPECT_EQ(0, h.kcp->download_arrival_rate());
}

TEST(IkcpTest, LossTellGivesRoundTripAtLeastTen) {
  Harness h;
  h.clock = 1003;
  EXPECT_EQ(0, h.Input(DatagramBuilder(42).LossTell(0, 1000, 87).Take()));
  EXPECT_EQ(10, h.kcp->last_rtt());
  EXPECT_EQ(87, h.kcp->upload_arrival_rate());
  h.clock = 2080;
  EXPECT_EQ(0, h.Input(DatagramBuilder(42).LossTell(1, 2000, 90).Take()));
  EXPECT_EQ(80, h.kcp->last_rtt());
  EXPECT_EQ(100u, h.kcp->rx_rto());
  KcpStats stats = h.kcp->TakeStats();
  EXPECT_EQ(10u, stats.min_rtt);
  EXPECT_EQ(80u, stats.max_rtt);
  EXPECT_EQ(90u, stats.rtt_sum);
  EXPECT_EQ(2u, stats.rtt_samples);
  // The engine starts a fresh period.
  stats = h.kcp->TakeStats();
  EXPECT_EQ(60000u, stats.min_rtt);
  EXPECT_EQ(0u, stats.rtt_samples);
}

TEST(IkcpTest, AckSampleOfZeroCountsAsTwenty) {
  Harness h;
  h.kcp->NoDelay(1, 10, 2, 1);
  h.kcp->Update(500);
  // An ack whose echoed time equals now.
  EXPECT_EQ(0, h.Input(DatagramBuilder(42).Segment(kKcpCmdAck, 0, 500, {}, 0).Take()));
  EXPECT_EQ(20, h.kcp->last_rtt());
  EXPECT_EQ(25u, h.kcp->rx_rto());  // max(20, 20 * 1.25)
}

TEST(IkcpTest, LossAskSentAboutOnceASecond) {
  Harness h;
  h.kcp->NoDelay(1, 10, 2, 1);
  std::vector<uint32_t> asked_at;
  for (uint32_t t = 0; t <= 4000; t += 10) {
    h.clock = t;
    h.out.clear();
    h.kcp->Update(t);
    for (const Bytes& d : h.out) {
      if (d.size() >= 30 && KcpDecodeHeader(d.data()).cmd == kKcpCmdLossAsk) {
        asked_at.push_back(t);
        EXPECT_EQ(t, KcpDecodeHeader(d.data()).ts);
      }
    }
  }
  // Armed at 1010 without sending, then every 1001 ms or a little more.
  ASSERT_EQ(2u, asked_at.size());
  EXPECT_EQ(2020u, asked_at[0]);
  EXPECT_EQ(3030u, asked_at[1]);
}

TEST(IkcpTest, RetransmitsAtSixthSendLeaveThreeTimesOnLongRtt) {
  Harness h;
  const uint8_t d[30] = {};
  struct Case {
    uint32_t xmit;
    int32_t rtt;
    uint16_t upload;
    size_t copies;
  };
  const Case cases[] = {{6, 80, 100, 3}, {6, 20, 100, 1}, {6, 20, 60, 2}, {6, 20, 40, 3},
                        {3, 80, 100, 1}, {4, 80, 100, 3}, {14, 80, 100, 3}, {15, 80, 0, 1},
                        {0, 80, 0, 1}};
  for (const Case& c : cases) {
    h.out.clear();
    h.kcp->set_last_rtt_for_testing(c.rtt);
    h.kcp->set_upload_rate_for_testing(c.upload);
    KcpStats before = h.kcp->TakeStats();
    (void)before;
    h.kcp->OutputForTesting(d, sizeof(d), c.xmit);
    EXPECT_EQ(c.copies, h.out.size()) << "xmit " << c.xmit << " rtt " << c.rtt;
    KcpStats stats = h.kcp->TakeStats();
    EXPECT_EQ(c.copies, stats.datagrams_emitted);
    EXPECT_EQ(c.copies - 1, stats.extra_copies);
  }
}

TEST(IkcpTest, TimeoutRtoLadder) {
  Harness h;
  h.kcp->NoDelay(1, 10, 2, 1);
  h.kcp->SetResendGrowth(40);
  struct Case {
    int32_t last_rtt;
    uint32_t rto;
    uint32_t k;
    uint32_t want;
  };
  const Case cases[] = {
      {60, 75, 2, 80},       {60, 75, 10, 160},   {60, 400, 11, 560},
      {60, 900, 11, 1000},   {60, 1050, 12, 1000}, {1200, 400, 11, 1300},
      {1000, 900, 11, 1100}, {995, 100, 10, 1000}, {1500, 100, 3, 1600},
  };
  for (const Case& c : cases) {
    h.kcp->set_last_rtt_for_testing(c.last_rtt);
    EXPECT_EQ(c.want, h.kcp->NextTimeoutRto(c.rto, c.k))
        << "rtt " << c.last_rtt << " rto " << c.rto << " k " << c.k;
  }
  h.kcp->NoDelay(0, -1, -1, -1);
  EXPECT_EQ(400u, h.kcp->NextTimeoutRto(200, 2));
}

TEST(IkcpTest, DeadLinkAfterHundredTransmissions) {
  Harness h;
  h.kcp->NoDelay(1, 10, 2, 1);
  const uint8_t msg[3] = {1, 2, 3};
  h.kcp->Send(msg, 3);
  for (uint32_t t = 0; t < 400000 && h.kcp->state() == 0; t += 10) {
    h.clock = t;
    h.kcp->Update(t);
  }
  EXPECT_EQ(kKcpStateDeadLink, h.kcp->state());
  EXPECT_EQ(99u, h.kcp->timeout_retransmissions());
}

TEST(IkcpTest, FullWindowIsProbedAndReopens) {
  LossyLink link(11, {});
  for (Ikcp* k : {link.a(), link.b()}) {
    k->NoDelay(1, 10, 2, 1);
    k->WndSize(4096, 2048);
  }
  constexpr uint32_t kMessages = 2100;
  for (uint32_t i = 0; i < kMessages; ++i) {
    std::string m = MakeMessage(i, 8);
    ASSERT_EQ(0, link.a()->Send(reinterpret_cast<const uint8_t*>(m.data()), 8));
  }
  // The receiver reads nothing: its window closes and the sender probes.
  bool saw_probe_wait = false;
  for (int i = 0; i < 2000; ++i) {
    link.Step(10);
    if (link.a()->probe_wait() >= 7000) saw_probe_wait = true;
  }
  EXPECT_TRUE(saw_probe_wait);
  EXPECT_EQ(0u, link.a()->rmt_wnd());
  EXPECT_EQ(2048u, link.b()->PendingReceive());
  size_t asks = 0;
  for (const Bytes& d : link.sent_by_a()) {
    if (KcpDecodeHeader(d.data()).cmd == kKcpCmdWindowAsk) ++asks;
  }
  EXPECT_GE(asks, 1u);
  // Reading reopens the window; everything arrives in order.
  std::vector<std::string> got;
  for (int i = 0; i < 5000 && got.size() < kMessages; ++i) {
    for (std::string m = Receive(link.b()); !m.empty(); m = Receive(link.b())) got.push_back(m);
    link.Step(10);
  }
  ASSERT_EQ(kMessages, got.size());
  for (uint32_t i = 0; i < kMessages; ++i) EXPECT_EQ(MakeMessage(i, 8), got[i]);
}

// Two engines wired by hand: every datagram passes through `filter` first.
struct Pair {
  Pair() : a(Ikcp::Create(5, nullptr)), b(Ikcp::Create(5, nullptr)) {
    a->SetOutput([this](const uint8_t* d, size_t n, Ikcp*, void*) {
      if (!filter || filter(Bytes(d, d + n))) to_b.emplace_back(d, d + n);
    });
    b->SetOutput([this](const uint8_t* d, size_t n, Ikcp*, void*) { to_a.emplace_back(d, d + n); });
  }
  void Step(uint32_t ms) {
    now += ms;
    for (const Bytes& d : std::exchange(to_b, {})) b->Input(d.data(), static_cast<long>(d.size()));
    for (const Bytes& d : std::exchange(to_a, {})) a->Input(d.data(), static_cast<long>(d.size()));
    a->Update(now);
    b->Update(now);
  }
  std::unique_ptr<Ikcp> a, b;
  std::vector<Bytes> to_a, to_b;
  std::function<bool(const Bytes&)> filter;
  uint32_t now = 1;
};

bool CarriesPush(const Bytes& d, uint32_t sn) {
  for (size_t at = 0; at + kKcpHeaderSize <= d.size();) {
    KcpHeader h = KcpDecodeHeader(d.data() + at);
    if (h.cmd == kKcpCmdPush && h.sn == sn) return true;
    at += kKcpHeaderSize + h.len;
  }
  return false;
}

TEST(IkcpTest, LostSegmentIsFastRetransmittedBeforeItsTimeout) {
  Pair p;
  for (Ikcp* k : {p.a.get(), p.b.get()}) {
    k->NoDelay(1, 10, 2, 1);
    k->SetMtu(100);  // one segment a datagram
  }
  p.a->set_last_rtt_for_testing(200);  // a long timeout, so only fast resend can win
  bool dropped = false;
  p.filter = [&](const Bytes& d) {
    if (!dropped && CarriesPush(d, 0)) return !(dropped = true);
    return true;
  };
  const uint8_t m[40] = {};
  for (int i = 0; i < 5; ++i) p.a->Send(m, sizeof(m));
  for (int i = 0; i < 8; ++i) p.Step(10);
  EXPECT_TRUE(dropped);
  int got = 0;
  uint8_t buf[64];
  while (p.b->Recv(buf, sizeof(buf)) > 0) ++got;
  EXPECT_EQ(5, got);
  EXPECT_EQ(0u, p.a->timeout_retransmissions());
  EXPECT_EQ(1u, p.a->TakeStats().retransmissions);
}

TEST(IkcpTest, CongestionWindowStartsSmallAndCollapsesOnTimeout) {
  Pair p;
  for (Ikcp* k : {p.a.get(), p.b.get()}) {
    k->NoDelay(1, 10, 0, 0);  // congestion window on
    k->WndSize(128, 2048);
    k->SetMtu(100);
  }
  const uint8_t m[40] = {};
  for (int i = 0; i < 64; ++i) p.a->Send(m, sizeof(m));
  p.Step(10);
  // The first flush finds no window yet; the window is then 1.
  EXPECT_EQ(0u, p.to_b.size());
  EXPECT_EQ(1u, p.a->cwnd());
  p.a->Update(p.now + 10);
  EXPECT_EQ(1u, p.to_b.size());
  // Acks open it: slow start up to ssthresh (2), then growth by the mss rule.
  for (int i = 0; i < 20; ++i) p.Step(10);
  EXPECT_GT(p.a->cwnd(), 2u);
  // Nothing gets through any more: a timeout brings the window back to 1.
  p.filter = [](const Bytes&) { return false; };
  for (int i = 0; i < 100 && p.a->timeout_retransmissions() == 0; ++i) p.Step(10);
  EXPECT_GT(p.a->timeout_retransmissions(), 0u);
  EXPECT_EQ(1u, p.a->cwnd());
}

// Seeded mutations of valid datagrams: every one is taken or refused with a
// code, never read out of bounds (the sanitizers watch).
TEST(IkcpTest, MutatedDatagramsNeverCrash) {
  std::mt19937 rng(77);
  Harness h;
  h.kcp->NoDelay(1, 10, 2, 1);
  const std::vector<Bytes> seeds = {
      DatagramBuilder(42).Push(0, "hello").Push(1, "world", 0).Take(),
      DatagramBuilder(42).LossAsk(3, 9, 100).LossTell(3, 9, 80).Take(),
      DatagramBuilder(42).Segment(kKcpCmdAck, 0, 1, {}, 0).Segment(kKcpCmdWindowAsk, 0, 0, {}, 0).Take(),
  };
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 20000; ++i) {
    Bytes d = seeds[static_cast<size_t>(i) % seeds.size()];
    int edits = 1 + i % 4;
    for (int e = 0; e < edits; ++e) {
      size_t at = static_cast<size_t>(rng() % d.size());
      switch (rng() % 3) {
        case 0: d[at] = static_cast<uint8_t>(byte(rng)); break;
        case 1: d.resize(at); break;
        default: d.insert(d.begin() + static_cast<long>(at), static_cast<uint8_t>(byte(rng))); break;
      }
      if (d.empty()) break;
    }
    int result = h.kcp->Input(d.data(), static_cast<long>(d.size()));
    EXPECT_TRUE(result == 0 || (result <= kKcpInputBadCommand && result >= kKcpInputBadLength))
        << result;
    if (i % 100 == 0) h.kcp->Update(static_cast<uint32_t>(i));
    uint8_t buf[1 << 16];
    while (h.kcp->Recv(buf, sizeof(buf)) > 0) {
    }
    h.out.clear();
  }
}

TEST(IkcpTest, DatagramsNeverExceedMtu) {
  LossyLink link(12, {});
  Tune(link.a());
  Tune(link.b());
  std::string big(100000, 'z');
  ASSERT_EQ(0, link.a()->Send(reinterpret_cast<const uint8_t*>(big.data()),
                              static_cast<int>(big.size())));
  std::string got;
  for (int i = 0; i < 2000 && got.empty(); ++i) {
    link.Step(10);
    got = Receive(link.b());
  }
  EXPECT_EQ(big, got);
  for (const Bytes& d : link.sent_by_a()) EXPECT_LE(d.size(), 1350u);
}

}  // namespace
}  // namespace zelk
