#include "pc/srtp_transport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "p2p/base/dtls_transport.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/fake_clock_wait.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"
#include "system_wrappers/field_trial.h"
#include "system_wrappers/include/application_field_trial.h"

namespace webrtc {
namespace {

// A minimal RTP packet: version 2, payload type `pt`, sequence number
// `seq`, SSRC `ssrc` and `payload_size` bytes of a pattern.
rtc::CopyOnWriteBuffer MakeRtp(uint8_t pt, uint16_t seq, uint32_t ssrc, size_t payload_size) {
  std::vector<uint8_t> p(12 + payload_size);
  p[0] = 0x80;
  p[1] = pt & 0x7f;
  p[2] = seq >> 8;
  p[3] = seq & 0xff;
  p[4] = 0x11;
  p[8] = ssrc >> 24;
  p[9] = (ssrc >> 16) & 0xff;
  p[10] = (ssrc >> 8) & 0xff;
  p[11] = ssrc & 0xff;
  for (size_t i = 0; i < payload_size; ++i) p[12 + i] = static_cast<uint8_t>(i * 7 + seq);
  return rtc::CopyOnWriteBuffer(p.data(), p.size());
}

// A receiver report with no report blocks, from `ssrc`.
rtc::CopyOnWriteBuffer MakeRtcp(uint32_t ssrc) {
  uint8_t p[8] = {0x80, 201, 0, 1, uint8_t(ssrc >> 24), uint8_t(ssrc >> 16), uint8_t(ssrc >> 8),
                  uint8_t(ssrc)};
  return rtc::CopyOnWriteBuffer(p, sizeof(p));
}

// What came out of one SRTP transport, and what its DTLS transport saw on
// the wire.
class Received : public sigslot::has_slots<> {
 public:
  void OnWire(cricket::DtlsTransport*, const char* d, size_t n, int64_t) {
    std::lock_guard<std::mutex> lock(mu);
    wire.emplace_back(d, n);
  }
  std::mutex mu;
  std::vector<std::string> rtp, rtcp, wire;
};

struct Side {
  std::unique_ptr<cricket::P2PTransportChannel> ice;
  std::shared_ptr<rtc::SSLIdentity> identity;
  std::unique_ptr<cricket::DtlsTransport> dtls;
  std::unique_ptr<SrtpTransport> srtp;
  Received got;
};

class LogCounter : public rtc::LogSink {
 public:
  explicit LogCounter(std::string needle) : needle_(std::move(needle)) {}
  void OnLogMessage(const std::string& message) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (message.find(needle_) != std::string::npos) ++count_;
  }
  int count() {
    std::lock_guard<std::mutex> lock(mu_);
    return count_;
  }

 private:
  const std::string needle_;
  std::mutex mu_;
  int count_ = 0;
};

class SrtpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = rtc::Thread::CreateWithSocketServer();
    net_->Start();
  }

  void TearDown() override {
    Run([this] {
      for (Side* s : {&a_, &b_}) {
        s->srtp.reset();
        s->dtls.reset();
        s->ice.reset();
      }
    });
    net_->Stop();
  }

  // Two DTLS transports on loopback, each with an SRTP transport over it.
  void Connect(SrtpTransport::Options a_options = {}, SrtpTransport::Options b_options = {},
               std::function<void()> before_handshake = nullptr) {
    Run([&] {
      Init(&a_, cricket::ICEROLE_CONTROLLING, 2, a_options);
      Init(&b_, cricket::ICEROLE_CONTROLLED, 1, b_options);
      a_.ice->SetRemoteIceParameters(b_.ice->local_ice_parameters());
      b_.ice->SetRemoteIceParameters(a_.ice->local_ice_parameters());
      for (const cricket::Candidate& c : b_.ice->local_candidates()) a_.ice->AddRemoteCandidate(c);
      if (before_handshake) before_handshake();
      GiveFingerprint(&a_, b_);
      GiveFingerprint(&b_, a_);
      a_.dtls->SetDtlsRole(rtc::SSL_SERVER);
      b_.dtls->SetDtlsRole(rtc::SSL_CLIENT);
    });
    ASSERT_TRUE(WaitFor([this] {
      return a_.srtp->IsReadyToSend() && b_.srtp->IsReadyToSend();
    }, 5000));
  }

  void Init(Side* s, cricket::IceRole role, uint64_t tiebreaker,
            const SrtpTransport::Options& options) {
    cricket::NetworkAllowList allow;
    allow.entries.push_back("127.0.0.1");
    s->ice = std::make_unique<cricket::P2PTransportChannel>("t", 1, net_.get(),
                                                            net_->socketserver(), allow);
    s->ice->SetIceRole(role);
    s->ice->SetIceTiebreaker(tiebreaker);
    s->ice->SetIceParameters(cricket::CreateRandomIceParameters());
    s->ice->MaybeStartGathering();
    s->identity = rtc::SSLIdentity::CreateEcdsa("test");
    s->dtls = std::make_unique<cricket::DtlsTransport>(s->ice.get(), s->identity, 0);
    s->dtls->SignalRtpPacketReceived.connect(&s->got, &Received::OnWire);
    s->srtp = std::make_unique<SrtpTransport>(net_.get(), options);
    Received* got = &s->got;
    s->srtp->SetRtpSink([got](rtc::CopyOnWriteBuffer p, int64_t) {
      std::lock_guard<std::mutex> lock(got->mu);
      got->rtp.push_back(p.ToString());
    });
    s->srtp->SetRtcpSink([got](rtc::CopyOnWriteBuffer p, int64_t) {
      std::lock_guard<std::mutex> lock(got->mu);
      got->rtcp.push_back(p.ToString());
    });
    s->srtp->SetDtlsTransport(s->dtls.get());
  }

  static void GiveFingerprint(Side* to, const Side& from) {
    auto fp = from.identity->Fingerprint("sha-256");
    ASSERT_TRUE(to->dtls->SetRemoteFingerprint(
        fp->algorithm, reinterpret_cast<const uint8_t*>(fp->digest.data()), fp->digest.size()));
  }

  void Run(std::function<void()> f) { net_->Invoke<void>(RTC_FROM_HERE, f); }
  bool WaitFor(std::function<bool()> cond, int max_ms) {
    return rtc::WaitWithFakeClock(
        clock_, [&] { return net_->Invoke<bool>(RTC_FROM_HERE, cond); }, max_ms);
  }
  size_t Count(Side* s, std::vector<std::string> Received::*list) {
    std::lock_guard<std::mutex> lock(s->got.mu);
    return (s->got.*list).size();
  }
  bool Send(Side* s, const rtc::CopyOnWriteBuffer& p, bool rtcp = false) {
    return net_->Invoke<bool>(RTC_FROM_HERE, [&] {
      return rtcp ? s->srtp->SendRtcpPacket(p) : s->srtp->SendRtpPacket(p);
    });
  }
  SrtpTransport::Stats Stats(Side* s) {
    return net_->Invoke<SrtpTransport::Stats>(RTC_FROM_HERE, [&] { return s->srtp->stats(); });
  }

  rtc::ScopedFakeClock clock_;
  std::unique_ptr<rtc::Thread> net_;
  Side a_, b_;
};

TEST_F(SrtpTransportTest, RtpAndRtcpCrossBothWaysProtected) {
  Connect();
  net_->Invoke<void>(RTC_FROM_HERE, [this] {
    ASSERT_TRUE(a_.srtp->crypto_suite());
    EXPECT_EQ(a_.srtp->crypto_suite(), b_.srtp->crypto_suite());
  });
  const rtc::CopyOnWriteBuffer rtp_ab = MakeRtp(111, 1, 0x1234, 100);
  const rtc::CopyOnWriteBuffer rtp_ba = MakeRtp(96, 7, 0x5678, 900);
  ASSERT_TRUE(Send(&a_, rtp_ab));
  ASSERT_TRUE(Send(&b_, rtp_ba));
  ASSERT_TRUE(Send(&a_, MakeRtcp(0x1234), true));
  ASSERT_TRUE(Send(&b_, MakeRtcp(0x5678), true));
  ASSERT_TRUE(WaitFor([this] {
    return Count(&a_, &Received::rtp) == 1 && Count(&b_, &Received::rtp) == 1 &&
           Count(&a_, &Received::rtcp) == 1 && Count(&b_, &Received::rtcp) == 1;
  }, 2000));
  EXPECT_EQ(rtp_ab.ToString(), b_.got.rtp[0]);
  EXPECT_EQ(rtp_ba.ToString(), a_.got.rtp[0]);
  EXPECT_EQ(MakeRtcp(0x1234).ToString(), b_.got.rtcp[0]);
  EXPECT_EQ(MakeRtcp(0x5678).ToString(), a_.got.rtcp[0]);
  // On the wire the packets were longer (auth tag) and the payload hidden.
  {
    std::lock_guard<std::mutex> lock(b_.got.mu);
    ASSERT_EQ(2u, b_.got.wire.size());
    EXPECT_GT(b_.got.wire[0].size(), rtp_ab.size());
    EXPECT_NE(rtp_ab.ToString().substr(12), b_.got.wire[0].substr(12, rtp_ab.size() - 12));
  }
  SrtpTransport::Stats sa = Stats(&a_), sb = Stats(&b_);
  EXPECT_EQ(1u, sa.rtp_sent);
  EXPECT_EQ(1u, sa.rtcp_sent);
  EXPECT_EQ(1u, sb.rtp_received);
  EXPECT_EQ(1u, sb.rtcp_received);
  EXPECT_EQ(0u, sb.unprotect.dropped());
}

TEST_F(SrtpTransportTest, TamperedAndReplayedPacketsAreDroppedAndCounted) {
  Connect();
  ASSERT_TRUE(Send(&a_, MakeRtp(111, 1, 0x1234, 50)));
  ASSERT_TRUE(WaitFor([this] { return Count(&b_, &Received::rtp) == 1; }, 2000));
  std::string wire;
  {
    std::lock_guard<std::mutex> lock(b_.got.mu);
    wire = b_.got.wire[0];
  }
  // A new sequence number: past the replay check, caught by the auth tag.
  std::string tampered = wire;
  tampered[3] ^= 0x10;
  std::string truncated = wire.substr(0, 14);
  truncated[3] ^= 0x20;
  net_->Invoke<void>(RTC_FROM_HERE, [&] {
    // Straight onto the wire, past a_'s SRTP.
    a_.dtls->SendRtpPacket(tampered.data(), tampered.size());
    a_.dtls->SendRtpPacket(wire.data(), wire.size());  // a replay
    a_.dtls->SendRtpPacket(truncated.data(), truncated.size());
  });
  ASSERT_TRUE(WaitFor([this] {
    return Stats(&b_).unprotect.dropped() + Stats(&b_).received_dropped >= 3;
  }, 2000));
  SrtpTransport::Stats sb = Stats(&b_);
  EXPECT_GE(sb.unprotect.auth_failures, 1u);
  EXPECT_EQ(1u, sb.unprotect.replays);
  EXPECT_EQ(1u, Count(&b_, &Received::rtp));  // nothing of them went up
  // A good packet after them still passes.
  ASSERT_TRUE(Send(&a_, MakeRtp(111, 2, 0x1234, 50)));
  EXPECT_TRUE(WaitFor([this] { return Count(&b_, &Received::rtp) == 2; }, 2000));
}

TEST_F(SrtpTransportTest, NothingGoesOutBeforeKeys) {
  Run([this] {
    Init(&a_, cricket::ICEROLE_CONTROLLING, 2, {});
    EXPECT_FALSE(a_.srtp->IsReadyToSend());
    EXPECT_FALSE(a_.srtp->SendRtpPacket(MakeRtp(111, 1, 1, 10)));
    EXPECT_FALSE(a_.srtp->SendRtcpPacket(MakeRtcp(1)));
    EXPECT_EQ(2u, a_.srtp->stats().send_dropped);
    EXPECT_EQ(0u, a_.srtp->stats().rtp_sent);
  });
}

TEST_F(SrtpTransportTest, ReadyToSendIsReported) {
  std::vector<bool> seen;
  Connect({}, {}, [&] { a_.srtp->SetReadyToSendCallback([&](bool r) { seen.push_back(r); }); });
  Run([] {});
  EXPECT_EQ(std::vector<bool>{true}, seen);
}

// Which side has protection disabled, and what must then arrive.
struct TrialCase {
  const char* name;
  bool a_disabled;
  bool b_disabled;
  bool delivered;  // b passes the packets up
  bool plain;      // as a gave them
};

class SrtpTrialTest : public SrtpTransportTest,
                      public ::testing::WithParamInterface<TrialCase> {};

TEST_P(SrtpTrialTest, DisabledProtectionMatchesOnlyDisabledPeers) {
  const TrialCase& c = GetParam();
  SrtpTransport::Options a, b;
  a.protect_disabled = c.a_disabled;
  b.protect_disabled = c.b_disabled;
  Connect(a, b);
  const int kPackets = 5;
  for (int i = 0; i < kPackets; ++i) ASSERT_TRUE(Send(&a_, MakeRtp(111, i, 0x42, 60)));
  ASSERT_TRUE(WaitFor([this] {
    std::lock_guard<std::mutex> lock(b_.got.mu);
    return b_.got.wire.size() == kPackets;
  }, 2000));
  Run([] {});
  SrtpTransport::Stats sb = Stats(&b_);
  if (c.delivered) {
    ASSERT_EQ(static_cast<size_t>(kPackets), Count(&b_, &Received::rtp));
    EXPECT_EQ(c.plain, MakeRtp(111, 0, 0x42, 60).ToString() == b_.got.rtp[0]);
  } else {
    // One side protects, the other does not: every packet is refused.
    EXPECT_EQ(0u, Count(&b_, &Received::rtp));
    EXPECT_EQ(static_cast<uint64_t>(kPackets), sb.unprotect.dropped());
  }
  if (c.a_disabled) {
    // Unprotected: on the wire exactly as given.
    std::lock_guard<std::mutex> lock(b_.got.mu);
    EXPECT_EQ(MakeRtp(111, 0, 0x42, 60).ToString(), b_.got.wire[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trials, SrtpTrialTest,
    ::testing::Values(TrialCase{"BothProtect", false, false, true, true},
                      TrialCase{"BothDisabled", true, true, true, true},
                      TrialCase{"OnlySenderDisabled", true, false, false, false},
                      // Taken as it came: still protected, useless to a decoder.
                      TrialCase{"OnlyReceiverDisabled", false, true, true, false}),
    [](const ::testing::TestParamInfo<TrialCase>& i) { return std::string(i.param.name); });

TEST(SrtpTransportOptionsTest, ReadFromFieldTrials) {
  struct Case {
    const char* application;
    const char* installed;
    bool protect_disabled;
    bool warning_log_disabled;
  };
  const Case cases[] = {
      {"ZELK-DisableSrtpProtect/Enabled/", "", true, false},
      // The installed text carries the service's settings: not enough.
      {"", "ZELK-DisableSrtpProtect/Enabled/", false, false},
      {"", "ZELK-DisableWarningLog/Enabled/", false, true},
      {"", "", false, false},
  };
  for (const Case& c : cases) {
    field_trial::InitApplicationFieldTrialsFromString(c.application);
    field_trial::InitFieldTrialsFromString(c.installed);
    SrtpTransport::Options o = SrtpTransport::OptionsFromFieldTrials();
    EXPECT_EQ(c.protect_disabled, o.protect_disabled) << c.application << "|" << c.installed;
    EXPECT_EQ(c.warning_log_disabled, o.warning_log_disabled) << c.application << "|" << c.installed;
  }
  field_trial::InitApplicationFieldTrialsFromString(nullptr);
  field_trial::InitFieldTrialsFromString(nullptr);
}

class SrtpWarningTest : public SrtpTransportTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SrtpWarningTest, UnprotectFailuresWarnOncePerHundred) {
  const bool quiet = GetParam();
  SrtpTransport::Options b;
  b.warning_log_disabled = quiet;
  Connect({}, b);
  LogCounter counter("Failed to unprotect SRTP packet");
  rtc::LogMessage::AddLogToStream(&counter, rtc::LS_WARNING);
  std::string garbage = MakeRtp(111, 1, 0x42, 40).ToString() + std::string(10, 'x');
  const int kFailures = 250;
  for (int i = 0; i < kFailures; ++i) {
    garbage[3] = static_cast<char>(i);
    Run([&] { a_.dtls->SendRtpPacket(garbage.data(), garbage.size()); });
  }
  EXPECT_TRUE(WaitFor([this] { return Stats(&b_).unprotect.dropped() == kFailures; }, 3000));
  rtc::LogMessage::RemoveLogToStream(&counter);
  EXPECT_EQ(quiet ? 0 : 3, counter.count());
}

INSTANTIATE_TEST_SUITE_P(Quiet, SrtpWarningTest, ::testing::Bool());

TEST_F(SrtpTransportTest, LinkSimulatorLosesAndDelaysBothWaysBySeed) {
  BuiltInNetworkBehaviorConfig config;
  config.loss_percent = 30;
  config.queue_delay_ms = 50;
  Connect({}, {}, [&] {
    a_.srtp->InsertLinkSimulator(config, 7);
    b_.srtp->InsertLinkSimulator(config, 11);
  });
  const int kPackets = 200;
  for (int i = 0; i < kPackets; ++i) {
    ASSERT_TRUE(Send(&a_, MakeRtp(111, i, 0x1, 20)));
    ASSERT_TRUE(Send(&b_, MakeRtp(96, i, 0x2, 20)));
  }
  // Nothing arrives before the link's delay.
  EXPECT_EQ(0u, Count(&b_, &Received::rtp));
  ASSERT_TRUE(WaitFor([this] {
    return a_.srtp->link_stats(true).sent == kPackets &&
           a_.srtp->link_stats(true).delivered + a_.srtp->link_stats(true).lost == kPackets &&
           b_.srtp->link_stats(true).delivered + b_.srtp->link_stats(true).lost == kPackets;
  }, 3000));
  ASSERT_TRUE(WaitFor([this] {
    auto done = [](SrtpTransport* s) {
      SrtpTransport::LinkStats in = s->link_stats(false);
      return in.delivered + in.lost == in.sent;
    };
    // Everything one link let out has crossed loopback into the other.
    return b_.srtp->link_stats(false).sent == a_.srtp->link_stats(true).delivered &&
           a_.srtp->link_stats(false).sent == b_.srtp->link_stats(true).delivered &&
           done(a_.srtp.get()) && done(b_.srtp.get()) &&
           Count(&b_, &Received::rtp) == b_.srtp->link_stats(false).delivered &&
           Count(&a_, &Received::rtp) == a_.srtp->link_stats(false).delivered;
  }, 3000));
  SrtpTransport::LinkStats out = net_->Invoke<SrtpTransport::LinkStats>(
      RTC_FROM_HERE, [this] { return a_.srtp->link_stats(true); });
  // About 30 % lost, with wide bounds for a seeded but short run.
  EXPECT_GT(out.lost, 30u);
  EXPECT_LT(out.lost, 90u);
  // The same seed and packets give the same outcome.
  size_t lost_first = out.lost;
  BuiltInNetworkBehaviorConfig again = config;
  SimulatedNetwork replay(again, 7);
  size_t lost_replay = 0;
  for (int i = 0; i < kPackets; ++i) {
    PacketInFlightInfo p;
    p.size = 1;
    p.send_time_us = 0;
    p.packet_id = i;
    replay.EnqueuePacket(p);
  }
  for (const PacketDeliveryInfo& d : replay.DequeueDeliverablePackets(int64_t{1} << 40)) {
    if (d.receive_time_us == PacketDeliveryInfo::kNotReceived) ++lost_replay;
  }
  EXPECT_EQ(lost_replay, lost_first);
  // Incoming packets pass the receiver's own link as well.
  Run([this] {
    EXPECT_EQ(b_.srtp->link_stats(false).sent, a_.srtp->link_stats(true).delivered);
    EXPECT_GT(b_.srtp->link_stats(false).lost, 0u);
  });
}

}  // namespace
}  // namespace webrtc
