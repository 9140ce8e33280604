/*
 * Drives pairs of ICE channels against each other over real loopback sockets while a fake clock
 * supplies the time. The fixture owns one network thread; channels are built, used and destroyed
 * there through blocking calls, and the test body only waits and compares. A Recorder attached to
 * each channel turns its signals into histories and counters, which the tests read on that same
 * thread. A typical test makes the channels, hands credentials and candidates across, advances
 * time until a condition holds, then inspects both the channels and the recorded history.
 */
#include "p2p/base/p2p_transport_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "p2p/base/network_enumerator.h"
#include "p2p/base/stun_binding.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/fake_clock_wait.h"
#include "rtc_base/thread.h"

namespace cricket {
namespace {

using webrtc::IceTransportState;

// Collects what one channel reports, on the network thread.
class Recorder : public sigslot::has_slots<> {
 public:
  // Has to run before the channel gets a remote candidate, or the counts of connections and checks
  // would start late. The handlers run inside the channel's own signal calls, so they only record
  // and never destroy the channel.
  void Attach(P2PTransportChannel* ch) {
    ch->SignalIceTransportStateChanged.connect(this, &Recorder::OnState);
    ch->SignalReadPacket.connect(this, &Recorder::OnRead);
    ch->SignalConnectionCreated.connect(this, &Recorder::OnCreated);
    ch->SignalConnectionDestroyed.connect(this, &Recorder::OnDestroyed);
    ch->SignalPingSent.connect(this, &Recorder::OnPing);
    ch->SignalCandidatePairChanged.connect(this, &Recorder::OnPair);
    ch->SignalWritableState.connect(this, &Recorder::OnWritable);
    ch->SignalFirstPingable.connect(this, &Recorder::OnFirstPingable);
    ch->SignalSelectedConnectionSwitched.connect(this, &Recorder::OnSwitch);
  }
  void OnState(P2PTransportChannel* ch) { states.push_back(ch->GetIceTransportState()); }
  // Copies by pointer and length, since the buffer belongs to the caller and a payload may hold
  // zero bytes.
  void OnRead(P2PTransportChannel*, const char* d, size_t n, int64_t) { packets.emplace_back(d, n); }
  void OnCreated(P2PTransportChannel*, const Connection*) { ++created; }
  void OnDestroyed(P2PTransportChannel*, const Connection*, size_t left) {
    ++destroyed;
    // Keeps the last count reported, so after a full teardown it must read 0.
    remaining = left;
  }
  void OnPing(P2PTransportChannel*, const Connection*, const std::string& id,
              bool use_candidate, uint32_t nomination) {
    ++pings;
    if (use_candidate) ++use_candidate_pings;
    ping_ids.push_back(id);
    // A sum is enough to show that no check carried a nomination value: it stays 0 only if each
    // one added 0.
    nominations += nomination;
  }
  void OnSwitch(P2PTransportChannel*, const std::string& previous, const Connection* now) {
    // Stores descriptions instead of pointers because a connection is valid only during the call.
    // A null connection becomes an empty string, which is how the tests recognise that no
    // selection is left.
    switches.emplace_back(previous, now ? now->ToString() : std::string());
  }
  void OnPair(P2PTransportChannel*, const CandidatePairChangeEvent& ev) { pairs.push_back(ev); }
  void OnWritable(P2PTransportChannel* ch) { writable_changes.push_back(ch->writable()); }
  void OnFirstPingable(P2PTransportChannel*, const Connection*) { ++first_pingable; }

  // Holds changes only, so the initial kNew never appears and the first entry is the first state
  // after it.
  std::vector<IceTransportState> states;
  std::vector<std::string> packets;
  std::vector<CandidatePairChangeEvent> pairs;
  // One entry per change of the flag: {true, false} means it was gained once and lost once.
  std::vector<bool> writable_changes;
  std::vector<std::string> ping_ids;
  std::vector<std::pair<std::string, std::string>> switches;
  uint32_t nominations = 0;
  int created = 0, destroyed = 0, pings = 0, use_candidate_pings = 0, first_pingable = 0;
  size_t remaining = 0;
};

// Tests run on the gtest thread while the channels live on net_. Anything that touches a channel,
// a recorder or raw_ goes through Run, Get or WaitFor, which keeps the shared data on one thread
// without locks.
class P2PTransportChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The thread needs a socket server because MakeOn passes it to the channel as the factory for
    // its sockets.
    net_ = rtc::Thread::CreateWithSocketServer();
    net_->SetName("network_thread", nullptr);
    net_->Start();
  }

  void TearDown() override {
    // Channels and the raw socket are released on the network thread, and before Stop, since
    // Invoke needs a thread that still processes messages.
    Run([this] {
      a_.reset();
      b_.reset();
      raw_.reset();
    });
    net_->Stop();
  }

  // Blocks until f has run, which is why callers can capture locals by reference.
  void Run(std::function<void()> f) { net_->Invoke<void>(RTC_FROM_HERE, f); }
  // T has to be spelled out, as in Get<size_t>(...), because it cannot be deduced from a lambda
  // passed as a std::function.
  template <class T>
  T Get(std::function<T()> f) {
    return net_->Invoke<T>(RTC_FROM_HERE, f);
  }

  std::unique_ptr<P2PTransportChannel> Make(const std::string& name, IceRole role,
                                            uint64_t tiebreaker, Recorder* rec,
                                            bool tcp_only = false) {
    // Naming just the IPv4 loopback address keeps the candidates the same on every machine: three
    // with UDP, two when tcp_only turns UDP off.
    NetworkAllowList allow;
    allow.entries.push_back("127.0.0.1");
    allow.disable_udp = tcp_only;
    return MakeOn(allow, name, role, tiebreaker, rec);
  }
  std::unique_ptr<P2PTransportChannel> MakeOn(const NetworkAllowList& allow,
                                              const std::string& name, IceRole role,
                                              uint64_t tiebreaker, Recorder* rec) {
    // Declared outside the lambda so that the channel can be built on the network thread and still
    // be returned to the test.
    std::unique_ptr<P2PTransportChannel> ch;
    Run([&] {
      ch = std::make_unique<P2PTransportChannel>(name, 1, net_.get(), net_->socketserver(), allow);
      ch->SetIceRole(role);
      ch->SetIceTiebreaker(tiebreaker);
      // Role, tie-breaker, credentials and recorder are all in place before gathering starts, and
      // all in one task, so no packet or timer can be handled on the network thread between these
      // steps.
      ch->SetIceParameters(CreateRandomIceParameters());
      rec->Attach(ch.get());
      ch->MaybeStartGathering();
    });
    return ch;
  }

  // Gives `to` the credentials of `from`, and its candidates when asked.
  void Signal(P2PTransportChannel* from, P2PTransportChannel* to, bool candidates) {
    Run([&] {
      to->SetRemoteIceParameters(from->local_ice_parameters());
      if (candidates) {
        for (const Candidate& c : from->local_candidates()) to->AddRemoteCandidate(c);
      }
    });
  }

  // Moves fake time in 10 ms steps until `cond` holds on the network thread.
  bool WaitFor(std::function<bool()> cond, int max_ms) {
    // The condition is evaluated on the network thread through Get, so it may read channels and
    // recorders directly. It must not call Run or Get itself.
    return rtc::WaitWithFakeClock(clock_, [&] { return Get<bool>(cond); }, max_ms);
  }

  IceTransportState StateOf(P2PTransportChannel* ch) {
    return Get<IceTransportState>([ch] { return ch->GetIceTransportState(); });
  }

  // Brings both sides to kCompleted. The controlling side a_ always receives the candidates of b_;
  // with b_gets_candidates false, b_ has only credentials and must learn its peer's address from
  // the incoming checks.
  void ConnectPair(bool b_gets_candidates) {
    a_ = Make("a", ICEROLE_CONTROLLING, 2, &ra_);
    b_ = Make("b", ICEROLE_CONTROLLED, 1, &rb_);
    Signal(b_.get(), a_.get(), true);
    Signal(a_.get(), b_.get(), b_gets_candidates);
    ASSERT_TRUE(WaitFor([this] {
      return a_->GetIceTransportState() == IceTransportState::kCompleted &&
             b_->GetIceTransportState() == IceTransportState::kCompleted;
    }, 5000));
  }

  // Declared first so that the fake clock exists before the network thread and outlives it. The
  // recorders likewise stand before the channels that signal them.
  rtc::ScopedFakeClock clock_;
  std::unique_ptr<rtc::Thread> net_;
  Recorder ra_, rb_;
  std::unique_ptr<P2PTransportChannel> a_, b_;
  std::unique_ptr<rtc::AsyncSocket> raw_;
};

// With no remote side, gathering completes without any fake time being advanced, and the transport
// state stays kNew.
TEST_F(P2PTransportChannelTest, GathersOnlyAllowedLoopback) {
  a_ = Make("a", ICEROLE_CONTROLLING, 1, &ra_);
  auto cands = Get<std::vector<Candidate>>([this] { return a_->local_candidates(); });
  // UDP, TCP passive (listening) and TCP active (port 9), all on loopback.
  ASSERT_EQ(3u, cands.size());
  for (const Candidate& c : cands) {
    EXPECT_EQ("127.0.0.1", c.address().ipaddr().ToString());
    EXPECT_EQ("host", c.type());
  }
  // The order matters beyond this test: others take local_candidates()[0] as the UDP address, or
  // as the listening TCP address when UDP is off.
  EXPECT_EQ("udp", cands[0].protocol());
  EXPECT_NE(0, cands[0].address().port());
  EXPECT_EQ("tcp", cands[1].protocol());
  EXPECT_EQ("passive", cands[1].tcptype());
  EXPECT_NE(0, cands[1].address().port());
  EXPECT_EQ("active", cands[2].tcptype());
  // An active candidate only dials out, so it has no listening port to advertise.
  EXPECT_EQ(9, cands[2].address().port());
  EXPECT_GT(cands[0].priority(), cands[1].priority());
  EXPECT_EQ(kIceGatheringComplete, Get<IceGatheringState>([this] { return a_->gathering_state(); }));
  EXPECT_EQ(IceTransportState::kNew, StateOf(a_.get()));
}

// Candidates arrive before credentials here, the reverse of what Signal does. Pairs may be created
// at once, but a check needs the remote ufrag and password, so none may leave until those are set.
TEST_F(P2PTransportChannelTest, PingingStartsOnlyWithTheRemoteCredentials) {
  a_ = Make("a", ICEROLE_CONTROLLING, 2, &ra_);
  b_ = Make("b", ICEROLE_CONTROLLED, 1, &rb_);
  Run([this] {
    for (const Candidate& c : b_->local_candidates()) a_->AddRemoteCandidate(c);
  });
  // Half a second of idle time gives a premature check the chance to show up.
  clock_.AdvanceTime(500);
  Run([this] {
    EXPECT_GT(ra_.created, 0);
    EXPECT_EQ(0, ra_.first_pingable);
    EXPECT_EQ(0, ra_.pings);
  });
  Signal(b_.get(), a_.get(), false);
  ASSERT_TRUE(WaitFor([this] { return ra_.pings > 0; }, 100));
  // Several pairs become pingable together, yet the event is raised once for the channel and not
  // once per pair.
  Run([this] { EXPECT_EQ(1, ra_.first_pingable); });
}

TEST_F(P2PTransportChannelTest, ConnectsWithCandidatesBothWaysAndCarriesData) {
  ConnectPair(true);
  Run([this] {
    ASSERT_TRUE(a_->selected_connection());
    EXPECT_TRUE(a_->writable());
    EXPECT_TRUE(a_->selected_connection()->nominated());
    EXPECT_TRUE(b_->selected_connection()->nominated());
    // The comparison yields a bool, so this passes when the send result is not negative. The
    // leading 0x80 byte sets the top bit, which a STUN message never has, so the payload cannot be
    // taken for a check.
    EXPECT_EQ(0, a_->SendPacket("\x80hello", 6) < 0);
    EXPECT_EQ(0, b_->SendPacket("\x80world", 6) < 0);
  });
  ASSERT_TRUE(WaitFor([this] { return ra_.packets.size() == 1 && rb_.packets.size() == 1; }, 2000));
  Run([this] {
    EXPECT_EQ("\x80world", ra_.packets[0]);
    EXPECT_EQ("\x80hello", rb_.packets[0]);
    // New, checking, connected, completed in that order.
    ASSERT_GE(ra_.states.size(), 2u);
    EXPECT_EQ(IceTransportState::kChecking, ra_.states.front());
    EXPECT_EQ(IceTransportState::kCompleted, ra_.states.back());
    EXPECT_GE(ra_.use_candidate_pings, 1);
    // Nominating belongs to the controlling side, so the controlled one must send no USE-CANDIDATE
    // at all.
    EXPECT_EQ(0, rb_.use_candidate_pings);
    EXPECT_EQ(1, ra_.first_pingable);
    ASSERT_FALSE(ra_.pairs.empty());
    EXPECT_EQ("udp", ra_.pairs.back().selected_candidate_pair.remote_candidate().protocol());
    // Exactly one change: the channel became writable and did not flicker on the way to
    // kCompleted.
    EXPECT_EQ(std::vector<bool>{true}, ra_.writable_changes);
    // Every check is reported with its 12-byte transaction id; no
    // renomination.
    ASSERT_EQ(static_cast<size_t>(ra_.pings), ra_.ping_ids.size());
    for (const std::string& id : ra_.ping_ids) EXPECT_EQ(12u, id.size());
    EXPECT_EQ(0u, ra_.nominations);
    // The first selection has nothing before it.
    ASSERT_FALSE(ra_.switches.empty());
    EXPECT_EQ("", ra_.switches.front().first);
    const Connection* sel = a_->selected_connection();
    EXPECT_NE(std::string::npos,
              ra_.switches.back().second.find(sel->local_candidate().address().ToString() + "->" +
                                              sel->remote_candidate().address().ToString()));
    EXPECT_NE(std::string::npos, a_->ToString().find("|controlling]"));
  });
}

// The answerer is given credentials but no candidates, so each of its pairs must come from a check
// that reached it.
TEST_F(P2PTransportChannelTest, AnswererLearnsOffererAsPeerReflexive) {
  ConnectPair(false);
  Run([this] {
    ASSERT_TRUE(b_->selected_connection());
    EXPECT_EQ("prflx", b_->selected_connection()->remote_candidate().type());
    // Nothing translates addresses on loopback, so the learnt address equals the UDP host
    // candidate of a_ even though its type differs.
    EXPECT_EQ(a_->local_candidates()[0].address(),
              b_->selected_connection()->remote_candidate().address());
    EXPECT_EQ("host", a_->selected_connection()->remote_candidate().type());
    EXPECT_EQ("udp", b_->selected_connection()->remote_candidate().protocol());
    // One learnt pair per protocol: the UDP checks and the TCP connection.
    EXPECT_EQ(2, rb_.created);
    // Pinging started once, with a learnt pair's triggered check.
    EXPECT_EQ(1, rb_.first_pingable);
  });
}

// Both sides start out controlling. With tie-breakers 10 and 20, a_ has the smaller value and must
// give way; unless one side does, there is no controlled side to follow the nomination.
TEST_F(P2PTransportChannelTest, RoleConflictIsResolved) {
  a_ = Make("a", ICEROLE_CONTROLLING, 10, &ra_);
  b_ = Make("b", ICEROLE_CONTROLLING, 20, &rb_);
  Signal(b_.get(), a_.get(), true);
  Signal(a_.get(), b_.get(), true);
  ASSERT_TRUE(WaitFor([this] {
    return a_->GetIceTransportState() == IceTransportState::kCompleted &&
           b_->GetIceTransportState() == IceTransportState::kCompleted;
  }, 5000));
  Run([this] {
    // The larger tie-breaker keeps control.
    EXPECT_EQ(ICEROLE_CONTROLLED, a_->GetIceRole());
    EXPECT_EQ(ICEROLE_CONTROLLING, b_->GetIceRole());
  });
}

TEST_F(P2PTransportChannelTest, FailsWhenThePeerNeverAnswers) {
  a_ = Make("a", ICEROLE_CONTROLLING, 1, &ra_);
  Run([this] {
    // A socket that takes the checks and never answers them.
    raw_.reset(net_->socketserver()->CreateAsyncSocket(AF_INET, SOCK_DGRAM));
    ASSERT_EQ(0, raw_->Bind(rtc::SocketAddress("127.0.0.1", 0)));
    // Random credentials that no peer holds are enough here: they allow checks to start, and
    // nothing has to verify them.
    a_->SetRemoteIceParameters(CreateRandomIceParameters());
    Candidate silent(1, "udp", raw_->GetLocalAddress(), 2130706431, "", "", "host", 0, "x");
    a_->AddRemoteCandidate(silent);
  });
  ASSERT_TRUE(WaitFor([this] { return a_->GetIceTransportState() == IceTransportState::kChecking; },
                      100));
  IceConfig defaults;
  // Not before the connect timeout ...
  for (int t = 0; t < defaults.connect_timeout - 500; t += 10) clock_.AdvanceTime(10);
  EXPECT_EQ(IceTransportState::kChecking, StateOf(a_.get()));
  // ... and soon after it.
  ASSERT_TRUE(WaitFor([this] { return a_->GetIceTransportState() == IceTransportState::kFailed; },
                      1000));
  EXPECT_GT(Get<int>([this] { return ra_.pings; }), 10);
  // The dead pair is removed later.
  ASSERT_TRUE(WaitFor([this] { return ra_.destroyed == 1; }, defaults.dead_connection_timeout + 1000));
  EXPECT_EQ(0u, Get<size_t>([this] { return ra_.remaining; }));
  // Losing the last pair must not move the channel out of kFailed.
  EXPECT_EQ(IceTransportState::kFailed, StateOf(a_.get()));
}

// Follows the loss of a peer through its stages: silence gives kDisconnected first, and only later
// does the pair fail and the selection go away.
TEST_F(P2PTransportChannelTest, PeerGoneGivesDisconnectedThenFailed) {
  ConnectPair(true);
  // Nothing tells a_ through signalling that its peer closed; it has to find out from the missing
  // traffic.
  Run([this] { b_->Close(); });
  EXPECT_EQ(IceTransportState::kClosed, StateOf(b_.get()));
  Run([this] {
    // Closing removes every connection, each with its event.
    EXPECT_GT(rb_.created, 0);
    EXPECT_EQ(rb_.created, rb_.destroyed);
    EXPECT_EQ(0u, rb_.remaining);
  });
  IceConfig defaults;
  ASSERT_TRUE(WaitFor([this] {
    return a_->GetIceTransportState() == IceTransportState::kDisconnected;
  }, defaults.receiving_timeout + 500));
  ASSERT_TRUE(WaitFor([this] { return a_->GetIceTransportState() == IceTransportState::kFailed; },
                      defaults.write_timeout + defaults.unwritable_timeout + 1000));
  // After the failure the channel must refuse to send, with -1 and ENOTCONN, and must not keep
  // pointing at the old pair.
  Run([this] {
    EXPECT_FALSE(a_->writable());
    EXPECT_EQ(-1, a_->SendPacket("x", 1));
    EXPECT_EQ(ENOTCONN, a_->GetError());
    EXPECT_EQ((std::vector<bool>{true, false}), ra_.writable_changes);
    // The selection went, with none left in its place.
    ASSERT_FALSE(ra_.switches.empty());
    EXPECT_NE("", ra_.switches.back().first);
    EXPECT_EQ("", ra_.switches.back().second);
    EXPECT_EQ(nullptr, a_->selected_connection());
  });
}

// The ufrag is right and only the password differs, so the checks reach b_ and fail on message
// integrity. As b_ has no candidates of a_, only an accepted check could have given it a pair.
TEST_F(P2PTransportChannelTest, WrongPasswordNeverConnects) {
  a_ = Make("a", ICEROLE_CONTROLLING, 2, &ra_);
  b_ = Make("b", ICEROLE_CONTROLLED, 1, &rb_);
  Run([this] {
    // Works on a copy, so the password b_ verifies with stays as it was.
    IceParameters wrong = b_->local_ice_parameters();
    wrong.pwd = "not-the-password-at-all";
    a_->SetRemoteIceParameters(wrong);
    for (const Candidate& c : b_->local_candidates()) a_->AddRemoteCandidate(c);
    b_->SetRemoteIceParameters(a_->local_ice_parameters());
  });
  IceConfig defaults;
  ASSERT_TRUE(WaitFor([this] { return a_->GetIceTransportState() == IceTransportState::kFailed; },
                      defaults.connect_timeout + 1000));
  Run([this] {
    EXPECT_FALSE(a_->writable());
    EXPECT_GT(b_->dropped_packets(), 0u);  // checks with a bad HMAC were refused
    // Looks through the whole history, because a brief kConnected before the failure would not
    // show in the final state.
    for (IceTransportState s : ra_.states) {
      EXPECT_NE(IceTransportState::kConnected, s);
      EXPECT_NE(IceTransportState::kCompleted, s);
    }
  });
}

TEST_F(P2PTransportChannelTest, GarbageAndForgedStunAreDroppedAndCounted) {
  ConnectPair(true);
  rtc::SocketAddress target = Get<rtc::SocketAddress>([this] { return a_->local_candidates()[0].address(); });
  // Baselines are taken after connecting, since setup itself may have dropped packets.
  size_t before = Get<size_t>([this] { return a_->dropped_packets(); });
  size_t pairs_before = Get<size_t>([this] { return a_->connections().size(); });
  // Strings with zero bytes are given an explicit length; without it the constructor would stop at
  // the first zero and send something shorter.
  std::vector<std::string> junk = {
      "", std::string(1, '\0'), "garbage from nowhere",
      // A STUN header whose attribute runs past the end.
      std::string("\x00\x01\x00\x04\x21\x12\xa4\x42TTTTTTTTTTTT\x00\x06\x00\x08", 24),
  };
  // A well-formed Binding response nobody asked for.
  StunMessage unsolicited(STUN_BINDING_RESPONSE);
  // The key used for this response is unrelated to the credentials of either side.
  std::string forged = BuildBindingSuccess(unsolicited, target, "whatever");
  junk.push_back(forged);
  Run([&] {
    raw_.reset(net_->socketserver()->CreateAsyncSocket(AF_INET, SOCK_DGRAM));
    ASSERT_EQ(0, raw_->Bind(rtc::SocketAddress("127.0.0.1", 0)));
    for (const std::string& j : junk) raw_->SendTo(j.data(), j.size(), target);
  });
  // Five datagrams are sent and four more drops are required, so one of them, such as the empty
  // one, may go uncounted.
  ASSERT_TRUE(WaitFor([&] { return a_->dropped_packets() >= before + junk.size() - 1; }, 2000));
  Run([&] {
    // Junk must neither surface as application data nor disturb the pair that is already in use.
    EXPECT_TRUE(ra_.packets.empty());
    EXPECT_EQ(IceTransportState::kCompleted, a_->GetIceTransportState());
    EXPECT_EQ(pairs_before, a_->connections().size());  // no pair for a stranger
  });
}

TEST_F(P2PTransportChannelTest, TcpOnlyPathConnectsAndCarriesData) {
  a_ = Make("a", ICEROLE_CONTROLLING, 2, &ra_, /*tcp_only=*/true);
  b_ = Make("b", ICEROLE_CONTROLLED, 1, &rb_, /*tcp_only=*/true);
  // The answerer's candidates only, as the media server sends them.
  Signal(b_.get(), a_.get(), true);
  Signal(a_.get(), b_.get(), false);
  ASSERT_TRUE(WaitFor([this] {
    return a_->GetIceTransportState() == IceTransportState::kCompleted &&
           b_->GetIceTransportState() == IceTransportState::kCompleted;
  }, 5000));
  Run([this] {
    EXPECT_EQ("tcp", a_->selected_connection()->remote_candidate().protocol());
    // Only the passive candidate of b_ can be dialled, so a_ connects to it, and b_ learns the
    // other end as peer-reflexive.
    EXPECT_EQ("passive", a_->selected_connection()->remote_candidate().tcptype());
    EXPECT_EQ("prflx", b_->selected_connection()->remote_candidate().type());
    EXPECT_EQ("tcp", b_->selected_connection()->remote_candidate().protocol());
    std::string big(1200, 'z');
    EXPECT_EQ(1200, a_->SendPacket(big.data(), big.size()));
    // The literal is split because a and b are hex digits: written as one, the escape would
    // swallow them. The two parts join into three bytes.
    EXPECT_EQ(3, b_->SendPacket("\x80" "ab", 3));
  });
  ASSERT_TRUE(WaitFor([this] { return rb_.packets.size() == 1 && ra_.packets.size() == 1; }, 500));
  Run([this] {
    // TCP is a byte stream, so getting exactly one packet of 1200 bytes shows that the framing
    // kept the boundary.
    EXPECT_EQ(std::string(1200, 'z'), rb_.packets[0]);
    EXPECT_EQ("\x80" "ab", ra_.packets[0]);
  });
}

TEST_F(P2PTransportChannelTest, TcpGarbageIsDroppedAndCounted) {
  a_ = Make("a", ICEROLE_CONTROLLING, 2, &ra_, /*tcp_only=*/true);
  rtc::SocketAddress target = Get<rtc::SocketAddress>([this] { return a_->local_candidates()[0].address(); });
  Run([&] {
    raw_.reset(net_->socketserver()->CreateAsyncSocket(AF_INET, SOCK_STREAM));
    raw_->Connect(target);
  });
  // The connect completes asynchronously, so sending has to wait for the connected state.
  ASSERT_TRUE(WaitFor([this] { return raw_->GetState() == rtc::Socket::CS_CONNECTED; }, 500));
  Run([this] {
    // Two framed datagrams: junk, and a STUN header whose attribute is cut.
    std::string junk = std::string("\x00\x05hello", 7) +
                       std::string("\x00\x18\x00\x01\x00\x04\x21\x12\xa4\x42TTTTTTTTTTTT\x00\x06\x00\x08", 26);
    // Both frames, 7 and 26 bytes, go out in one 33-byte send, so the receiver has to separate
    // them by their length prefixes to count two drops.
    raw_->Send(junk.data(), junk.size());
  });
  ASSERT_TRUE(WaitFor([this] { return a_->dropped_packets() >= 2; }, 500));
  Run([this] { EXPECT_TRUE(a_->connections().empty()); });
}

// A stall under ICE: every datagram of one side (checks and data, UDP and
// TCP, both ways) is dropped for a while, then passes again.
TEST_F(P2PTransportChannelTest, StallRecoversThroughConnectedThenCompleted) {
  ConnectPair(true);
  bool drop = false;
  size_t dropped = 0;
  Run([&] {
    // Dropping means returning without calling deliver. The flag is changed only through Run, on
    // the thread where the channel works, so it needs no lock.
    b_->SetPacketLinkForTesting([&](bool, std::vector<uint8_t> packet,
                                    std::function<void(std::vector<uint8_t>)> deliver) {
      if (drop) {
        ++dropped;
        return;
      }
      deliver(std::move(packet));
    });
  });
  // Remembers the id and not the pointer, which could dangle or be reused if the connection were
  // replaced.
  const uint32_t selected = Get<uint32_t>([this] { return a_->selected_connection()->id(); });
  // The lengths mark where the stall begins in each history, so that the later comparison covers
  // only what follows.
  const size_t before_a = Get<size_t>([this] { return ra_.states.size(); });
  const size_t before_b = Get<size_t>([this] { return rb_.states.size(); });
  Run([&] { drop = true; });
  IceConfig defaults;
  for (int t = 0; t < 3500; t += 10) {
    clock_.AdvanceTime(10);
    // The clock is fake but the sockets are real, so each 10 ms step also gives them a millisecond
    // of real time: 350 steps for 3.5 s. The stall must last long enough for kDisconnected and end
    // before kFailed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(IceTransportState::kDisconnected, StateOf(a_.get()));
  EXPECT_EQ(IceTransportState::kDisconnected, StateOf(b_.get()));
  Run([&] {
    EXPECT_GT(dropped, 0u);
    drop = false;
  });
  // The bound leaves room for a full stable_ping_interval before the next check, plus a second for
  // the states to settle.
  ASSERT_TRUE(WaitFor([this] {
    return a_->GetIceTransportState() == IceTransportState::kCompleted &&
           b_->GetIceTransportState() == IceTransportState::kCompleted;
  }, defaults.stable_ping_interval + 1000));
  Run([&] {
    const std::vector<IceTransportState> back = {IceTransportState::kDisconnected,
                                                 IceTransportState::kConnected,
                                                 IceTransportState::kCompleted};
    // Compares the entire tail, so an extra flap or a passing kFailed breaks the test, not just a
    // wrong final state.
    EXPECT_EQ(back, std::vector<IceTransportState>(ra_.states.begin() + before_a, ra_.states.end()));
    EXPECT_EQ(back, std::vector<IceTransportState>(rb_.states.begin() + before_b, rb_.states.end()));
    // The same pair came back: nothing was renegotiated or reselected.
    EXPECT_EQ(selected, a_->selected_connection()->id());
    EXPECT_EQ(3, b_->SendPacket("\x80" "ok", 3));
  });
  ASSERT_TRUE(WaitFor([this] { return ra_.packets.size() == 1; }, 500));
}

// Gathering with ::1 available: the configuration's IPv6 settings decide
// whether it is used.
TEST_F(P2PTransportChannelTest, Ipv6SettingsDecideWhetherLoopbackV6IsGathered) {
  rtc::IPAddress v6_loopback;
  ASSERT_TRUE(rtc::IPFromString("::1", &v6_loopback));
  // Asks for ::1 alone to learn whether the machine has it; without it the cases that want IPv6
  // could not hold.
  NetworkAllowList probe;
  probe.entries = {"::1"};
  const std::vector<rtc::IPAddress> present = EnumerateLocalAddresses(probe);
  if (present.empty()) GTEST_SKIP() << "no ::1 on this machine";
  struct Case {
    const char* name;
    bool disable_ipv6;
    int max_ipv6_networks;
    bool want_v6;
  } cases[] = {
      {"defaults", false, 5, true},
      {"disable_ipv6", true, 5, false},
      {"max_ipv6_networks 0", false, 0, false},
      {"max_ipv6_networks 1", false, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkAllowList allow;
    allow.entries = {"127.0.0.1", "::1"};
    allow.disable_ipv6 = c.disable_ipv6;
    allow.max_ipv6_networks = c.max_ipv6_networks;
    Recorder rec;
    std::unique_ptr<P2PTransportChannel> ch = MakeOn(allow, "v6", ICEROLE_CONTROLLING, 1, &rec);
    std::vector<Candidate> cands = Get<std::vector<Candidate>>([&] { return ch->local_candidates(); });
    size_t v4 = 0, v6 = 0;
    for (const Candidate& cand : cands) {
      if (cand.address().ipaddr() == v6_loopback) ++v6;
      if (cand.address().ipaddr().family() == AF_INET) ++v4;
    }
    EXPECT_EQ(3u, v4);  // UDP, TCP passive and active, untouched
    EXPECT_EQ(c.want_v6 ? 3u : 0u, v6);
    // Released on the network thread at the end of each case, while rec, declared before it, still
    // exists.
    Run([&] { ch.reset(); });
  }
}

// The limit must take away IPv6 addresses only. With 2 IPv4 and 3 IPv6 addresses, a limit of 1
// leaves 3 in total: 5 - 3 and 3 - 1 both give 2 for IPv4.
TEST(NetworkEnumeratorTest, MaxIpv6NetworksCountsOnlyIpv6) {
  NetworkAllowList allow;  // every non-loopback address
  std::vector<rtc::IPAddress> all = EnumerateLocalAddresses(allow);
  size_t v6_all = 0;
  for (const rtc::IPAddress& ip : all) v6_all += ip.family() == AF_INET6;
  if (v6_all < 1) GTEST_SKIP() << "no IPv6 address on this machine";
  allow.max_ipv6_networks = 1;
  std::vector<rtc::IPAddress> one = EnumerateLocalAddresses(allow);
  size_t v6_one = 0;
  for (const rtc::IPAddress& ip : one) v6_one += ip.family() == AF_INET6;
  EXPECT_EQ(1u, v6_one);
  EXPECT_EQ(all.size() - v6_all, one.size() - v6_one);
  // The limit of 1 is still set, so this also shows that disabling IPv6 wins over a limit that
  // would allow one address.
  allow.disable_ipv6 = true;
  for (const rtc::IPAddress& ip : EnumerateLocalAddresses(allow)) EXPECT_EQ(AF_INET, ip.family());
}

}  // namespace
}  // namespace cricket
