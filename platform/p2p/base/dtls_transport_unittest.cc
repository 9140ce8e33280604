#include "p2p/base/dtls_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "p2p/base/packet_demux.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/fake_clock_wait.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

namespace cricket {
namespace {

using webrtc::DtlsTransportState;

class Sink : public sigslot::has_slots<> {
 public:
  void Attach(DtlsTransport* t) {
    t->SignalDtlsState.connect(this, &Sink::OnState);
    t->SignalReadPacket.connect(this, &Sink::OnData);
    t->SignalRtpPacketReceived.connect(this, &Sink::OnRtp);
    t->SignalDtlsHandshakeError.connect(this, &Sink::OnError);
    t->SignalDtlsEvent.connect(this, &Sink::OnEvent);
  }
  void OnEvent(DtlsTransport*, DtlsEvent e, int code) { events.emplace_back(e, code); }
  std::vector<std::pair<DtlsEvent, int>> events;
  void OnState(DtlsTransport*, DtlsTransportState old_state, DtlsTransportState s) {
    previous.push_back(old_state);
    states.push_back(s);
  }
  void OnData(DtlsTransport*, const char* d, size_t n, int64_t) { data.emplace_back(d, n); }
  void OnRtp(DtlsTransport*, const char* d, size_t n, int64_t) { rtp.emplace_back(d, n); }
  void OnError(DtlsTransport*, int e) { errors.push_back(e); }
  std::vector<DtlsTransportState> states, previous;
  std::vector<std::string> data, rtp;
  std::vector<int> errors;
};

// One side: ICE channel, identity and DTLS on top.
struct Side {
  std::unique_ptr<P2PTransportChannel> ice;
  std::shared_ptr<rtc::SSLIdentity> identity;
  std::unique_ptr<DtlsTransport> dtls;
  Sink sink;
};

class DtlsTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = rtc::Thread::CreateWithSocketServer();
    net_->Start();
    Run([this] {
      Init(&a_, ICEROLE_CONTROLLING, 2);
      Init(&b_, ICEROLE_CONTROLLED, 1);
      a_.ice->SetRemoteIceParameters(b_.ice->local_ice_parameters());
      b_.ice->SetRemoteIceParameters(a_.ice->local_ice_parameters());
      for (const Candidate& c : b_.ice->local_candidates()) a_.ice->AddRemoteCandidate(c);
    });
  }

  void TearDown() override {
    Run([this] {
      for (Side* s : {&a_, &b_}) {
        s->dtls.reset();
        s->ice.reset();
      }
    });
    net_->Stop();
  }

  void Init(Side* s, IceRole role, uint64_t tiebreaker) {
    NetworkAllowList allow;
    allow.entries.push_back("127.0.0.1");
    s->ice = std::make_unique<P2PTransportChannel>("t", 1, net_.get(), net_->socketserver(), allow);
    s->ice->SetIceRole(role);
    s->ice->SetIceTiebreaker(tiebreaker);
    s->ice->SetIceParameters(CreateRandomIceParameters());
    s->ice->MaybeStartGathering();
    s->identity = rtc::SSLIdentity::CreateEcdsa("test");
    s->dtls = std::make_unique<DtlsTransport>(s->ice.get(), s->identity, 2);
    s->sink.Attach(s->dtls.get());
  }

  static void GiveFingerprint(Side* to, const Side& from, bool tamper) {
    auto fp = from.identity->Fingerprint("sha-256");
    if (tamper) fp->digest[5] ^= 0x40;
    ASSERT_TRUE(to->dtls->SetRemoteFingerprint(
        fp->algorithm, reinterpret_cast<const uint8_t*>(fp->digest.data()), fp->digest.size()));
  }

  void Start(bool tamper_b_view_of_a = false) {
    Run([&] {
      GiveFingerprint(&a_, b_, false);
      GiveFingerprint(&b_, a_, tamper_b_view_of_a);
      a_.dtls->SetDtlsRole(rtc::SSL_SERVER);  // the offerer's actpass becomes passive
      b_.dtls->SetDtlsRole(rtc::SSL_CLIENT);  // the answerer says active
    });
  }

  void Run(std::function<void()> f) { net_->Invoke<void>(RTC_FROM_HERE, f); }
  bool WaitFor(std::function<bool()> cond, int max_ms) {
    return rtc::WaitWithFakeClock(clock_, [&] { return net_->Invoke<bool>(RTC_FROM_HERE, cond); }, max_ms);
  }
  // Counts the DTLS datagrams reaching `t`, dropping none.
  static void WatchIncomingDtls(const DtlsTransport* t, std::atomic<int>* count) {
    DtlsTransport::SetIncomingDtlsFilterForTesting([t, count](const DtlsTransport& to) {
      if (&to == t) ++*count;
      return false;
    });
  }
  // Waits in real time only: the fake clock, and every timer on it, stands
  // still.
  static bool RealWait(const std::function<bool()>& cond) {
    for (int i = 0; i < 5000 && !cond(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
  }
  bool BothConnected() {
    return WaitFor([this] { return a_.dtls->writable() && b_.dtls->writable(); }, 5000);
  }

  rtc::ScopedFakeClock clock_;
  std::unique_ptr<rtc::Thread> net_;
  Side a_, b_;
};

TEST_F(DtlsTransportTest, HandshakeGivesMatchingSrtpKeys) {
  Start();
  ASSERT_TRUE(BothConnected());
  Run([this] {
    int pa = 0, pb = 0;
    ASSERT_TRUE(a_.dtls->GetSrtpCryptoSuite(&pa));
    ASSERT_TRUE(b_.dtls->GetSrtpCryptoSuite(&pb));
    EXPECT_EQ(pa, pb);
    EXPECT_TRUE(pa == kSrtpAeadAes128Gcm || pa == kSrtpAes128CmSha1_80);
    uint8_t ka[60], kb[60];
    ASSERT_TRUE(a_.dtls->ExportKeyingMaterial("EXTRACTOR-dtls_srtp", nullptr, 0, false, ka, 60));
    ASSERT_TRUE(b_.dtls->ExportKeyingMaterial("EXTRACTOR-dtls_srtp", nullptr, 0, false, kb, 60));
    EXPECT_EQ(0, memcmp(ka, kb, 60));
    EXPECT_EQ(*b_.identity->Fingerprint("sha-256"), *a_.dtls->GetPeerFingerprint());
    EXPECT_EQ((std::vector<DtlsTransportState>{DtlsTransportState::kConnecting,
                                               DtlsTransportState::kConnected}),
              a_.sink.states);
    EXPECT_EQ((std::vector<DtlsTransportState>{DtlsTransportState::kNew,
                                               DtlsTransportState::kConnecting}),
              a_.sink.previous);
    EXPECT_NE(std::string::npos, a_.dtls->ToString().find("server|connected"));
  });
}

// The key is agreed while a call's first packets wait: on X25519, whatever
// the system's TLS defaults put first (this machine's put P-384 there, at
// several times the cost on both ends).
TEST_F(DtlsTransportTest, AgreesTheKeyOnX25519) {
  Run([this] { EXPECT_EQ("", a_.dtls->KeyExchangeGroup()); });
  Start();
  ASSERT_TRUE(BothConnected());
  Run([this] {
    EXPECT_EQ("x25519", a_.dtls->KeyExchangeGroup());
    EXPECT_EQ("x25519", b_.dtls->KeyExchangeGroup());
  });
}

TEST_F(DtlsTransportTest, CarriesApplicationDataBothWays) {
  Start();
  ASSERT_TRUE(BothConnected());
  std::string big(1100, 'x');
  Run([&] {
    EXPECT_EQ(5, a_.dtls->SendPacket("hello", 5));
    EXPECT_EQ(static_cast<int>(big.size()), b_.dtls->SendPacket(big.data(), big.size()));
    EXPECT_EQ(3, b_.dtls->SendPacket("abc", 3));
  });
  ASSERT_TRUE(WaitFor([this] { return b_.sink.data.size() == 1 && a_.sink.data.size() == 2; }, 500));
  Run([&] {
    EXPECT_EQ("hello", b_.sink.data[0]);
    EXPECT_EQ(big, a_.sink.data[0]);
    EXPECT_EQ("abc", a_.sink.data[1]);
  });
}

TEST_F(DtlsTransportTest, DemuxesRtpAndDropsGarbage) {
  Run([this] {
    // Before DTLS nothing may be sent.
    EXPECT_EQ(-1, a_.dtls->SendRtpPacket("\x80", 1));
    EXPECT_EQ(-1, a_.dtls->SendPacket("x", 1));
  });
  Start();
  ASSERT_TRUE(BothConnected());
  std::string rtp("\x80\x60\x00\x01" "\x00\x00\x00\x10" "\x00\x00\x00\x2a" "payload", 19);
  std::string rtcp("\x80\xc8\x00\x06" "\x00\x00\x00\x2a" "0123456789abcdefghij", 28);
  Run([&] {
    EXPECT_GT(a_.dtls->SendRtpPacket(rtp.data(), rtp.size()), 0);
    EXPECT_GT(a_.dtls->SendRtpPacket(rtcp.data(), rtcp.size()), 0);
    // Datagrams of no known kind, straight onto ICE.
    a_.ice->SendPacket("\x05garbage", 8);
    a_.ice->SendPacket("\xff\xfe", 2);
    a_.ice->SendPacket("\x41turn", 5);
    a_.ice->SendPacket("\x80short", 6);  // too short for RTP
  });
  ASSERT_TRUE(WaitFor([this] { return b_.sink.rtp.size() == 2 && b_.dtls->dropped_packets() >= 4; }, 500));
  Run([&] {
    EXPECT_EQ(rtp, b_.sink.rtp[0]);
    EXPECT_EQ(rtcp, b_.sink.rtp[1]);
    EXPECT_TRUE(b_.sink.data.empty());
    EXPECT_TRUE(b_.dtls->writable());
  });
}

TEST_F(DtlsTransportTest, TamperedFingerprintFails) {
  Start(/*tamper_b_view_of_a=*/true);
  ASSERT_TRUE(WaitFor([this] { return b_.dtls->dtls_state() == DtlsTransportState::kFailed; }, 5000));
  Run([this] {
    ASSERT_EQ(1u, b_.sink.errors.size());
    EXPECT_EQ(0, b_.sink.errors[0]);
    EXPECT_FALSE(b_.dtls->writable());
    EXPECT_EQ(-1, b_.dtls->SendPacket("x", 1));
    int profile;
    EXPECT_FALSE(b_.dtls->GetSrtpCryptoSuite(&profile));
  });
}

// The client learns the server's fingerprint only after its handshake is
// done, and the server's first data arrives in between: held until the
// peer is verified, then delivered, or dropped with a wrong fingerprint.
struct LateFingerprintCase {
  const char* name;
  bool tamper;
  size_t packets;  // sent by the server before the client knows it
};

void PrintTo(const LateFingerprintCase& c, std::ostream* os) { *os << c.name; }

class DtlsLateFingerprintTest : public DtlsTransportTest,
                                public ::testing::WithParamInterface<LateFingerprintCase> {};

TEST_P(DtlsLateFingerprintTest, FingerprintMayArriveAfterTheHandshake) {
  const LateFingerprintCase c = GetParam();
  Run([this] {
    GiveFingerprint(&a_, b_, false);
    a_.dtls->SetDtlsRole(rtc::SSL_SERVER);
    b_.dtls->SetDtlsRole(rtc::SSL_CLIENT);
  });
  // The server is done first; the client once it has read the last flight.
  ASSERT_TRUE(WaitFor([this] { return a_.dtls->writable() && b_.dtls->handshake_done(); }, 5000));
  size_t dropped_before = 0;
  Run([&] {
    EXPECT_EQ(DtlsTransportState::kConnecting, b_.dtls->dtls_state());
    dropped_before = b_.dtls->dropped_packets();
    for (size_t i = 0; i < c.packets; ++i) {
      std::string d = "early " + std::to_string(i);
      ASSERT_EQ(static_cast<int>(d.size()), a_.dtls->SendPacket(d.data(), d.size()));
    }
  });
  const size_t held = std::min(c.packets, DtlsTransport::kMaxHeldPackets);
  ASSERT_TRUE(WaitFor(
      [&] {
        return b_.dtls->held_packets() == held &&
               b_.dtls->dropped_packets() - dropped_before == c.packets - held;
      },
      2000));
  Run([&] {
    EXPECT_TRUE(b_.sink.data.empty());
    EXPECT_EQ(DtlsTransportState::kConnecting, b_.dtls->dtls_state());
    GiveFingerprint(&b_, a_, c.tamper);
    EXPECT_EQ(0u, b_.dtls->held_packets());
    if (c.tamper) {
      EXPECT_EQ(DtlsTransportState::kFailed, b_.dtls->dtls_state());
      EXPECT_TRUE(b_.sink.data.empty());
      EXPECT_EQ(c.packets, b_.dtls->dropped_packets() - dropped_before);
      return;
    }
    EXPECT_TRUE(b_.dtls->writable());
    ASSERT_EQ(held, b_.sink.data.size());
    for (size_t i = 0; i < held; ++i) EXPECT_EQ("early " + std::to_string(i), b_.sink.data[i]);
    // Data after the verification goes straight up.
    EXPECT_EQ(4, a_.dtls->SendPacket("late", 4));
  });
  if (c.tamper) return;
  ASSERT_TRUE(WaitFor([&] { return b_.sink.data.size() == held + 1; }, 500));
  Run([&] { EXPECT_EQ("late", b_.sink.data.back()); });
}

INSTANTIATE_TEST_SUITE_P(
    HeldData, DtlsLateFingerprintTest,
    ::testing::Values(LateFingerprintCase{"OnePacketDelivered", false, 1},
                      LateFingerprintCase{"BoundedHold", false, DtlsTransport::kMaxHeldPackets + 8},
                      LateFingerprintCase{"WrongFingerprintDropsIt", true, 3}),
    [](const ::testing::TestParamInfo<LateFingerprintCase>& info) { return info.param.name; });

// The answerer's ClientHello can reach the offerer before the answer does,
// so before its DTLS has a role: it is kept and answered once the role is
// set. The fake clock stands still meanwhile, so no retransmission helps.
TEST_F(DtlsTransportTest, EarlyClientHelloIsAnsweredWhenTheRoleIsSet) {
  ASSERT_TRUE(WaitFor([this] { return a_.ice->writable() && b_.ice->writable(); }, 5000));
  std::atomic<int> reached_a{0};
  WatchIncomingDtls(a_.dtls.get(), &reached_a);
  Run([this] {
    GiveFingerprint(&a_, b_, false);
    GiveFingerprint(&b_, a_, false);
    b_.dtls->SetDtlsRole(rtc::SSL_CLIENT);
  });
  EXPECT_TRUE(RealWait([&] { return reached_a.load() > 0; }));
  const int64_t hello_at = rtc::TimeMillis();
  Run([this] {
    EXPECT_EQ(DtlsTransportState::kNew, a_.dtls->dtls_state());
    a_.dtls->SetDtlsRole(rtc::SSL_SERVER);
  });
  EXPECT_TRUE(RealWait([this] {
    return net_->Invoke<bool>(RTC_FROM_HERE,
                              [this] { return a_.dtls->writable() && b_.dtls->writable(); });
  }));
  DtlsTransport::SetIncomingDtlsFilterForTesting(nullptr);
  EXPECT_EQ(hello_at, rtc::TimeMillis());
  Run([this] {
    EXPECT_EQ(0u, a_.dtls->dropped_packets());
    EXPECT_TRUE(a_.sink.errors.empty());
  });
}

// An early datagram is answered only by a server; a client drops it.
TEST_F(DtlsTransportTest, EarlyDatagramsAreDroppedByAClient) {
  ASSERT_TRUE(WaitFor([this] { return a_.ice->writable() && b_.ice->writable(); }, 5000));
  std::atomic<int> reached_a{0};
  WatchIncomingDtls(a_.dtls.get(), &reached_a);
  Run([this] {
    GiveFingerprint(&a_, b_, false);
    GiveFingerprint(&b_, a_, false);
    b_.dtls->SetDtlsRole(rtc::SSL_CLIENT);
  });
  EXPECT_TRUE(RealWait([&] { return reached_a.load() > 0; }));
  DtlsTransport::SetIncomingDtlsFilterForTesting(nullptr);
  // Both think they are clients (a broken answer): b's early ClientHello is
  // not fed to a's own client, which then starts and waits as usual.
  Run([this] {
    a_.dtls->SetDtlsRole(rtc::SSL_CLIENT);
    EXPECT_TRUE(a_.sink.errors.empty());
    EXPECT_EQ(1u, a_.dtls->dropped_packets());
    EXPECT_EQ(DtlsTransportState::kConnecting, a_.dtls->dtls_state());
  });
}

TEST_F(DtlsTransportTest, RefusesUnusableFingerprints) {
  Run([this] {
    uint8_t d[32] = {0};
    EXPECT_FALSE(a_.dtls->SetRemoteFingerprint("sha-256", d, 20));
    EXPECT_FALSE(a_.dtls->SetRemoteFingerprint("md5", d, 16));
    EXPECT_FALSE(a_.dtls->SetRemoteFingerprint("sha-256", nullptr, 32));
    EXPECT_TRUE(a_.dtls->SetRemoteFingerprint("SHA-256", d, 32));
    EXPECT_EQ((std::vector<std::pair<DtlsEvent, int>>{{DtlsEvent::kRemoteFingerprintRejected, 20},
                                                      {DtlsEvent::kRemoteFingerprintRejected, 16},
                                                      {DtlsEvent::kRemoteFingerprintRejected, 32}}),
              a_.sink.events);
  });
}

TEST_F(DtlsTransportTest, CloseReachesThePeer) {
  Start();
  ASSERT_TRUE(BothConnected());
  Run([this] { a_.dtls->Close(); });
  ASSERT_TRUE(WaitFor([this] { return b_.dtls->dtls_state() == DtlsTransportState::kClosed; }, 500));
  Run([this] {
    EXPECT_EQ((std::vector<std::pair<DtlsEvent, int>>{{DtlsEvent::kClosedByPeer, 0}}),
              b_.sink.events);
    EXPECT_TRUE(a_.sink.events.empty());
  });
}

// The link of one side loses what `drop` picks of its DTLS datagrams.
struct LossyLink {
  std::function<bool(int64_t now, int sent_before)> drop;
  int sent = 0;
  int dropped = 0;
  int64_t first_sent_at = -1;
};

void InstallLoss(P2PTransportChannel* ice, LossyLink* link) {
  ice->SetSendFilterForTesting([link](const char* d, size_t n) {
    if (ClassifyPacket(reinterpret_cast<const uint8_t*>(d), n) != PacketKind::kDtls) return true;
    int64_t now = rtc::TimeMillis();
    if (link->first_sent_at < 0) link->first_sent_at = now;
    bool drop = link->drop(now, link->sent++);
    if (drop) ++link->dropped;
    return !drop;
  });
}

// The fake clock, not the wall clock OpenSSL reads, decides when a lost
// handshake flight goes again.
class DtlsRetransmitTest : public DtlsTransportTest,
                           public ::testing::WithParamInterface<bool> {};

TEST_P(DtlsRetransmitTest, LostFirstFlightIsResentOnTheFakeClock) {
  const bool client_loses = GetParam();  // else the server's first flight
  LossyLink link;
  // Everything the side sends at the instant of its first flight.
  link.drop = [&link](int64_t now, int) { return now == link.first_sent_at; };
  Side* lossy = client_loses ? &b_ : &a_;
  Run([&] { InstallLoss(lossy->ice.get(), &link); });
  ASSERT_TRUE(WaitFor([this] { return a_.ice->writable() && b_.ice->writable(); }, 5000));
  Start();
  // Fake time runs on while the real handshake steps are scheduled: allow
  // for a loaded machine.
  ASSERT_TRUE(WaitFor([&link] { return link.dropped > 0; }, 5000));
  int64_t lost_at = link.first_sent_at;
  // Nothing is resent before the retransmission timer runs out.
  while (rtc::TimeMillis() < lost_at + DtlsTransport::kInitialRetransmitMs - 20) {
    clock_.AdvanceTime(10);
    ASSERT_FALSE(net_->Invoke<bool>(RTC_FROM_HERE, [this] { return b_.dtls->writable(); }));
  }
  ASSERT_TRUE(BothConnected());
  Run([&] {
    EXPECT_GE(rtc::TimeMillis(), lost_at + DtlsTransport::kInitialRetransmitMs);
    EXPECT_GT(link.sent, link.dropped);
    EXPECT_TRUE(a_.sink.errors.empty());
    EXPECT_TRUE(b_.sink.errors.empty());
  });
}

INSTANTIATE_TEST_SUITE_P(ClientOrServer, DtlsRetransmitTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ClientHelloLost" : "ServerFlightLost";
                         });

TEST_F(DtlsTransportTest, SilentPeerFailsWhenRetransmissionsRunOut) {
  LossyLink link;
  std::vector<int64_t> sent_at;
  link.drop = [&sent_at](int64_t now, int) {
    sent_at.push_back(now);
    return true;
  };
  Run([&] { InstallLoss(b_.ice.get(), &link); });
  ASSERT_TRUE(WaitFor([this] { return a_.ice->writable() && b_.ice->writable(); }, 5000));
  Start();
  // 0.1 + 0.2 + ... + 51.2 + 2 * 60 s of backoff; ICE stays up meanwhile.
  // Fine steps while the gaps are short, so that each is measured closely.
  // Each step lets real time pass too, for ICE's checks to be answered:
  // fake time racing ahead of them would take ICE down.
  bool failed = false;
  for (int step = 0; step < 30000 && !failed; ++step) {
    clock_.AdvanceTime(step < 1500 ? 10 : 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    failed = net_->Invoke<bool>(RTC_FROM_HERE, [this] {
      return b_.dtls->dtls_state() == DtlsTransportState::kFailed;
    });
  }
  ASSERT_TRUE(failed);
  Run([&] {
    // A first flight on a LAN is resent after 100 ms, then the gap doubles
    // up to a minute.
    ASSERT_EQ(static_cast<size_t>(1 + DtlsTransport::kMaxRetransmits), sent_at.size());
    int64_t expected = 100;
    for (size_t i = 1; i < sent_at.size(); ++i) {
      const int64_t gap = sent_at[i] - sent_at[i - 1];
      EXPECT_GE(gap, expected) << "retransmission " << i;
      EXPECT_LE(gap, expected + (sent_at[i] - sent_at[0] < 15000 ? 20 : 200))
          << "retransmission " << i;
      expected = std::min<int64_t>(expected * 2, 60000);
    }
    EXPECT_EQ(1 + DtlsTransport::kMaxRetransmits, link.sent);
    ASSERT_EQ(1u, b_.sink.errors.size());
    EXPECT_EQ(DtlsTransport::kDtlsErrorTimeout, b_.sink.errors[0]);
    EXPECT_FALSE(a_.dtls->writable());
  });
}

}  // namespace
}  // namespace cricket
