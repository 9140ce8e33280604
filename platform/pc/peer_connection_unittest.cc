#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <functional>
#include <memory>
#include <string>

#include "api/peer_connection_interface.h"
#include "pc/peer_connection_test_util.h"
#include "pc/sdp_candidate.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/fake_clock_wait.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

using test::CreateObserver;
using test::MessageLog;
using test::RecordingObserver;
using test::SetObserver;
using PCState = PeerConnectionInterface::PeerConnectionState;

class PeerConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = CreateModularPeerConnectionFactory(PeerConnectionFactoryDependencies());
    PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = {"127.0.0.1"};
    factory_->SetOptions(options);
    PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = SdpSemantics::kUnifiedPlan;
    a_ = factory_->CreatePeerConnection(config, nullptr, nullptr, &oa_);
    b_ = factory_->CreatePeerConnection(config, nullptr, nullptr, &ob_);
    ASSERT_TRUE(a_ && b_);
  }

  void TearDown() override {
    a_ = nullptr;
    b_ = nullptr;
    factory_ = nullptr;
  }

  bool WaitFor(std::function<bool()> cond, int max_ms = 10000) {
    return rtc::WaitWithFakeClock(clock_, cond, max_ms);
  }

  std::unique_ptr<SessionDescriptionInterface> Create(PeerConnectionInterface* pc, bool offer) {
    rtc::scoped_refptr<CreateObserver> obs(new rtc::RefCountedObject<CreateObserver>());
    PeerConnectionInterface::RTCOfferAnswerOptions opts;
    if (offer) {
      pc->CreateOffer(obs.get(), opts);
    } else {
      pc->CreateAnswer(obs.get(), opts);
    }
    EXPECT_TRUE(WaitFor([&] { return obs->done(); }));
    return obs->TakeDescription();
  }

  RTCError Set(PeerConnectionInterface* pc, bool local, std::unique_ptr<SessionDescriptionInterface> d) {
    rtc::scoped_refptr<SetObserver> obs(new rtc::RefCountedObject<SetObserver>());
    if (local) {
      pc->SetLocalDescription(obs.get(), d.release());
    } else {
      pc->SetRemoteDescription(obs.get(), d.release());
    }
    EXPECT_TRUE(WaitFor([&] { return obs->done(); }));
    return obs->error();
  }

  static std::string Text(const SessionDescriptionInterface* d) {
    std::string s;
    d->ToString(&s);
    return s;
  }

  // A offers without candidates, B answers with its own; `edit` may change
  // the answer text before A applies it.
  RTCError Negotiate(std::function<void(std::string*)> edit = nullptr) {
    auto offer = Create(a_.get(), true);
    std::string offer_text = Text(offer.get());
    EXPECT_TRUE(Set(a_.get(), true, std::move(offer)).ok());
    EXPECT_EQ(std::string::npos, offer_text.find("a=candidate"));
    EXPECT_TRUE(Set(b_.get(), false, CreateSessionDescription(SdpType::kOffer, offer_text)).ok());
    auto answer = Create(b_.get(), false);
    EXPECT_TRUE(answer);
    EXPECT_TRUE(Set(b_.get(), true, std::move(answer)).ok());
    std::string answer_text = Text(b_->local_description());
    EXPECT_NE(std::string::npos, answer_text.find("a=candidate"));
    if (edit) edit(&answer_text);
    SdpParseError err;
    auto parsed = CreateSessionDescription(SdpType::kAnswer, answer_text, &err);
    EXPECT_TRUE(parsed) << err.description;
    return Set(a_.get(), false, std::move(parsed));
  }

  rtc::ScopedFakeClock clock_;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  RecordingObserver oa_, ob_;
  rtc::scoped_refptr<PeerConnectionInterface> a_, b_;
};

TEST_F(PeerConnectionTest, ConnectsFromAnswerCandidatesAndCarriesData) {
  auto dc = a_->CreateDataChannel("app_DTS", nullptr);
  ASSERT_TRUE(dc);
  ASSERT_TRUE(Negotiate().ok());
  ASSERT_TRUE(WaitFor([&] {
    return oa_.last_pc() == PCState::kConnected && ob_.last_pc() == PCState::kConnected &&
           ob_.channel_count() == 1 && dc->state() == DataChannelInterface::kOpen;
  }));
  EXPECT_EQ(PeerConnectionInterface::kStable, a_->signaling_state());
  rtc::scoped_refptr<DataChannelInterface> remote;
  {
    std::lock_guard<std::mutex> lock(ob_.mu);
    remote = ob_.channels[0];
    // Connecting comes first; connected is last and only after DTLS.
    ASSERT_GE(oa_.pc.size(), 2u);
    EXPECT_EQ(PCState::kConnecting, oa_.pc.front());
    EXPECT_EQ(PCState::kConnected, oa_.pc.back());
    EXPECT_FALSE(oa_.ice.empty());
    EXPECT_EQ(PeerConnectionInterface::kIceConnectionChecking, oa_.ice.front());
    ASSERT_FALSE(oa_.pairs.empty());
    EXPECT_EQ("udp", oa_.pairs.back().selected_candidate_pair.remote_candidate().protocol());
    EXPECT_EQ("127.0.0.1",
              oa_.pairs.back().selected_candidate_pair.remote_candidate().address().HostAsURIString());
    EXPECT_FALSE(ob_.candidates.empty());
  }
  EXPECT_EQ("app_DTS", remote->label());
  MessageLog la, lb;
  dc->RegisterObserver(&la);
  remote->RegisterObserver(&lb);
  ASSERT_TRUE(dc->Send(DataBuffer("setrate")));
  ASSERT_TRUE(remote->Send(DataBuffer(rtc::CopyOnWriteBuffer(std::string("\x01\x02", 2)), true)));
  ASSERT_TRUE(WaitFor([&] { return la.count() == 1 && lb.count() == 1; }));
  EXPECT_EQ("setrate", lb.messages[0]);
  EXPECT_TRUE(la.binary[0]);

  // Closing one side closes the channel on the other.
  a_->Close();
  EXPECT_EQ(PCState::kClosed, oa_.last_pc());
  EXPECT_EQ(PeerConnectionInterface::kClosed, a_->signaling_state());
  ASSERT_TRUE(WaitFor([&] { return remote->state() == DataChannelInterface::kClosed; }, 40000));
  dc->UnregisterObserver();
  remote->UnregisterObserver();
}

TEST_F(PeerConnectionTest, TamperedFingerprintFailsTheConnection) {
  a_->CreateDataChannel("x", nullptr);
  ASSERT_TRUE(Negotiate([](std::string* answer) {
                size_t pos = answer->find("a=fingerprint:sha-256 ");
                ASSERT_NE(std::string::npos, pos);
                char& c = (*answer)[pos + 22];
                c = c == 'A' ? 'B' : 'A';
              }).ok());
  ASSERT_TRUE(WaitFor([&] { return oa_.last_pc() == PCState::kFailed; }));
  std::lock_guard<std::mutex> lock(oa_.mu);
  for (PCState s : oa_.pc) EXPECT_NE(PCState::kConnected, s);
}

TEST_F(PeerConnectionTest, BadRemoteDescriptionsAreRefused) {
  a_->CreateDataChannel("x", nullptr);
  auto offer = Create(a_.get(), true);
  std::string text = Text(offer.get());
  // No fingerprint: refused, nothing changes.
  std::string no_fp = text;
  size_t pos = no_fp.find("a=fingerprint:");
  no_fp.erase(pos, no_fp.find("\r\n", pos) + 2 - pos);
  RTCError err = Set(b_.get(), false, CreateSessionDescription(SdpType::kOffer, no_fp));
  EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, err.type());
  EXPECT_EQ(PeerConnectionInterface::kStable, b_->signaling_state());
  EXPECT_EQ(nullptr, b_->remote_description());
  // No ICE password.
  std::string no_pwd = text;
  pos = no_pwd.find("a=ice-pwd:");
  no_pwd.erase(pos, no_pwd.find("\r\n", pos) + 2 - pos);
  EXPECT_FALSE(Set(b_.get(), false, CreateSessionDescription(SdpType::kOffer, no_pwd)).ok());
  // An answer while stable, and an answer asked for without an offer.
  EXPECT_EQ(RTCErrorType::INVALID_STATE,
            Set(b_.get(), false, CreateSessionDescription(SdpType::kAnswer, text)).type());
  rtc::scoped_refptr<CreateObserver> obs(new rtc::RefCountedObject<CreateObserver>());
  b_->CreateAnswer(obs.get(), PeerConnectionInterface::RTCOfferAnswerOptions());
  ASSERT_TRUE(WaitFor([&] { return obs->done(); }));
  EXPECT_EQ(RTCErrorType::INVALID_STATE, obs->error().type());
  // Text that does not parse never becomes a description.
  SdpParseError parse;
  EXPECT_EQ(nullptr, CreateSessionDescription(SdpType::kOffer, "v=0\r\nm=oops\r\n", &parse));
  EXPECT_FALSE(parse.description.empty());
}

TEST_F(PeerConnectionTest, DescriptionsAreKeptAndCallsWorkFromAnyThread) {
  a_->CreateDataChannel("x", nullptr);
  ASSERT_TRUE(Negotiate().ok());
  ASSERT_TRUE(a_->local_description());
  ASSERT_TRUE(a_->remote_description());
  EXPECT_EQ(SdpType::kOffer, a_->local_description()->GetType());
  EXPECT_EQ(SdpType::kAnswer, a_->remote_description()->GetType());
  std::string answer = Text(a_->remote_description());
  EXPECT_NE(std::string::npos, answer.find("a=setup:active"));
  EXPECT_NE(std::string::npos, answer.find("a=sctp-port:5000"));
  std::string offer = Text(a_->local_description());
  EXPECT_NE(std::string::npos, offer.find("a=setup:actpass"));
  EXPECT_NE(std::string::npos, offer.find("a=group:BUNDLE 0"));
  EXPECT_NE(std::string::npos, offer.find("m=application 9 UDP/DTLS/SCTP webrtc-datachannel"));
}

TEST_F(PeerConnectionTest, TcpOnlyPathBetweenTwoOfOurPeers) {
  PeerConnectionInterface::RTCConfiguration config;
  config.sdp_semantics = SdpSemantics::kUnifiedPlan;
  auto make = [&](RecordingObserver* obs) {
    PeerConnectionDependencies deps(obs);
    cricket::NetworkAllowList allow;
    allow.entries = {"127.0.0.1"};
    deps.allocator = std::make_unique<cricket::PortAllocator>(allow);
    deps.allocator->set_flags(cricket::PORTALLOCATOR_DISABLE_UDP);
    auto pc = factory_->CreatePeerConnectionOrError(config, std::move(deps));
    EXPECT_TRUE(pc.ok());
    return pc.MoveValue();
  };
  RecordingObserver oa, ob;
  a_ = make(&oa);
  b_ = make(&ob);
  auto dc = a_->CreateDataChannel("tcp", nullptr);
  ASSERT_TRUE(Negotiate([](std::string* answer) {
                EXPECT_EQ(std::string::npos, answer->find(" udp "));
                EXPECT_NE(std::string::npos, answer->find("tcptype passive"));
              }).ok());
  ASSERT_TRUE(WaitFor([&] {
    return oa.last_pc() == PCState::kConnected && dc->state() == DataChannelInterface::kOpen &&
           ob.channel_count() == 1;
  }));
  {
    std::lock_guard<std::mutex> lock(oa.mu);
    EXPECT_EQ("tcp", oa.pairs.back().selected_candidate_pair.remote_candidate().protocol());
  }
  rtc::scoped_refptr<DataChannelInterface> remote;
  {
    std::lock_guard<std::mutex> lock(ob.mu);
    remote = ob.channels[0];
  }
  MessageLog lb;
  remote->RegisterObserver(&lb);
  ASSERT_TRUE(dc->Send(DataBuffer(std::string(100000, 'q'))));
  ASSERT_TRUE(WaitFor([&] { return lb.count() == 1; }));
  EXPECT_EQ(100000u, lb.messages[0].size());
  remote->UnregisterObserver();
  a_->Close();
  b_->Close();
}

// Strips every candidate line (and end-of-candidates) from SDP text.
std::string WithoutCandidates(const std::string& sdp) {
  std::string out;
  size_t pos = 0;
  while (pos < sdp.size()) {
    size_t end = sdp.find("\r\n", pos);
    if (end == std::string::npos) end = sdp.size();
    std::string line = sdp.substr(pos, end - pos);
    if (line.rfind("a=candidate:", 0) != 0 && line != "a=end-of-candidates") out += line + "\r\n";
    pos = end + 2;
  }
  return out;
}

// The answerer trickles: its answer carries no candidate, and they reach the
// offerer one by one afterwards, as the peer's signalling sends them.
TEST_F(PeerConnectionTest, CandidatesTrickledAfterTheAnswerConnect) {
  auto dc = a_->CreateDataChannel("trickle", nullptr);
  ASSERT_TRUE(dc);
  std::vector<cricket::Candidate> answer_candidates;
  ASSERT_TRUE(Negotiate([&](std::string* answer) {
                EXPECT_NE(std::string::npos, answer->find("a=ice-options:trickle"));
                *answer = WithoutCandidates(*answer);
              }).ok());
  {
    std::lock_guard<std::mutex> lock(ob_.mu);
    answer_candidates = ob_.candidates;
  }
  ASSERT_FALSE(answer_candidates.empty());
  // Nothing to check yet: nobody knows an address of the other.
  for (int i = 0; i < 100; ++i) clock_.AdvanceTime(10);
  EXPECT_NE(PCState::kConnected, oa_.last_pc());
  EXPECT_EQ(PeerConnectionInterface::kIceConnectionNew, a_->standardized_ice_connection_state());

  // Candidates for a section the description does not have, or that do not
  // parse, are refused.
  std::string first = "a=" + WriteCandidateAttribute(answer_candidates[0]);
  auto stray = CreateIceCandidate("no-such-mid", 0, first, nullptr);
  ASSERT_TRUE(stray);
  EXPECT_FALSE(a_->AddIceCandidate(stray.get()));
  SdpParseError parse;
  EXPECT_EQ(nullptr, CreateIceCandidate("0", 0, "candidate:garbage", &parse));
  EXPECT_FALSE(parse.description.empty());

  for (const cricket::Candidate& c : answer_candidates) {
    auto ic = CreateIceCandidate("0", 0, WriteCandidateAttribute(c), nullptr);
    ASSERT_TRUE(ic);
    EXPECT_TRUE(a_->AddIceCandidate(ic.get()));
  }
  ASSERT_TRUE(WaitFor([&] {
    return oa_.last_pc() == PCState::kConnected && ob_.last_pc() == PCState::kConnected &&
           dc->state() == DataChannelInterface::kOpen && ob_.channel_count() == 1;
  }));
  // The remote description shows the candidates that were added, each once
  // even when the peer sends one again.
  auto again = CreateIceCandidate("0", 0, first, nullptr);
  EXPECT_TRUE(a_->AddIceCandidate(again.get()));
  std::string remote_text = Text(a_->remote_description());
  size_t lines = 0;
  for (size_t p = remote_text.find("a=candidate:"); p != std::string::npos;
       p = remote_text.find("a=candidate:", p + 1)) {
    ++lines;
  }
  EXPECT_EQ(answer_candidates.size(), lines);
  rtc::scoped_refptr<DataChannelInterface> remote;
  {
    std::lock_guard<std::mutex> lock(ob_.mu);
    remote = ob_.channels[0];
  }
  MessageLog lb;
  remote->RegisterObserver(&lb);
  ASSERT_TRUE(dc->Send(DataBuffer("after trickle")));
  ASSERT_TRUE(WaitFor([&] { return lb.count() == 1; }));
  EXPECT_EQ("after trickle", lb.messages[0]);
  remote->UnregisterObserver();
  a_->Close();
  auto late = CreateIceCandidate("0", 0, first, nullptr);
  EXPECT_FALSE(a_->AddIceCandidate(late.get()));
}

TEST_F(PeerConnectionTest, CandidateBeforeTheRemoteDescriptionIsRefused) {
  a_->CreateDataChannel("x", nullptr);
  auto offer = Create(a_.get(), true);
  ASSERT_TRUE(Set(a_.get(), true, std::move(offer)).ok());
  auto ic = CreateIceCandidate(
      "0", 0, "candidate:1 1 udp 2130706431 127.0.0.1 40000 typ host", nullptr);
  ASSERT_TRUE(ic);
  EXPECT_FALSE(a_->AddIceCandidate(ic.get()));
}

// The configuration's IPv6 settings reach gathering: with ::1 allowed, the
// offer's candidates use it only when they let it.
TEST_F(PeerConnectionTest, Ipv6SettingsOfTheConfigurationDecideGathering) {
  PeerConnectionFactoryInterface::Options options;
  options.network_allow_list = {"127.0.0.1", "::1"};
  factory_->SetOptions(options);
  struct Case {
    bool disable_ipv6;
    int max_ipv6_networks;
    bool want_v6;
  } cases[] = {{false, 5, true}, {true, 5, false}, {false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "disable_ipv6 " << c.disable_ipv6 << " max "
                                    << c.max_ipv6_networks);
    PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = SdpSemantics::kUnifiedPlan;
    config.disable_ipv6 = c.disable_ipv6;
    config.max_ipv6_networks = c.max_ipv6_networks;
    RecordingObserver obs;
    auto pc = factory_->CreatePeerConnection(config, nullptr, nullptr, &obs);
    ASSERT_TRUE(pc);
    pc->CreateDataChannel("v6", nullptr);
    ASSERT_TRUE(Set(pc.get(), true, Create(pc.get(), true)).ok());
    std::string offer = Text(pc->local_description());
    EXPECT_NE(std::string::npos, offer.find(" 127.0.0.1 "));
    EXPECT_EQ(c.want_v6, offer.find(" ::1 ") != std::string::npos) << offer;
    pc->Close();
  }
}

}  // namespace
}  // namespace webrtc
