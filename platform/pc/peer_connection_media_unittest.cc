#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <functional>
#include <memory>
#include <string>

#include "api/peer_connection_interface.h"
#include "pc/peer_connection_test_util.h"
#include "pc/session_description.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/fake_clock_wait.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

using PCState = PeerConnectionInterface::PeerConnectionState;

class TrackObserver : public test::RecordingObserver {
 public:
  void OnAddStream(rtc::scoped_refptr<MediaStreamInterface> s) override {
    std::lock_guard<std::mutex> lock(mu);
    streams.push_back(s);
  }
  void OnTrack(rtc::scoped_refptr<RtpTransceiverInterface> t) override {
    std::lock_guard<std::mutex> lock(mu);
    tracks.push_back(t);
  }
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams;
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> tracks;
};

class StatsSink : public StatsObserver {
 public:
  void OnComplete(const StatsReports& reports) override {
    std::lock_guard<std::mutex> lock(mu);
    for (const StatsReport* r : reports) got.push_back(*r);
  }
  std::mutex mu;
  std::vector<StatsReport> got;
};

// What the statistics report of the room control reads of the transport:
// the active pair, the local candidates (joined to the pair by address and
// transport) and the DTLS state.
void ExpectTransportStats(const std::vector<StatsReport>& reports) {
  using Name = StatsValueName;
  auto value = [](const StatsReport& r, const char* name) {
    const std::string* v = r.FindValue(name);
    return v ? *v : std::string("<none>");
  };
  const StatsReport* active = nullptr;
  const StatsReport* component = nullptr;
  int active_pairs = 0;
  for (const StatsReport& r : reports) {
    if (r.type == StatsReport::kStatsReportTypeCandidatePair &&
        value(r, Name::kActiveConnection) == "true") {
      active = &r;
      ++active_pairs;
    }
    if (r.type == StatsReport::kStatsReportTypeComponent) component = &r;
  }
  ASSERT_EQ(1, active_pairs);
  EXPECT_STREQ("googCandidatePair", active->TypeToString());
  EXPECT_EQ("udp", value(*active, Name::kTransportType));
  EXPECT_EQ(0u, value(*active, Name::kLocalAddress).find("127.0.0.1:"));
  EXPECT_EQ(0u, value(*active, Name::kRemoteAddress).find("127.0.0.1:"));
  EXPECT_EQ("host", value(*active, Name::kLocalCandidateType));
  EXPECT_NE("<none>", value(*active, Name::kRemoteCandidateType));
  EXPECT_GE(std::stoll(value(*active, Name::kRtt)), 0);
  EXPECT_EQ("true", value(*active, Name::kWritable));
  EXPECT_GT(std::stoll(value(*active, Name::kBytesSent)), 0);
  EXPECT_GT(std::stoll(value(*active, Name::kBytesReceived)), 0);
  // Exactly one local candidate matches the pair as address:port + transport.
  int matches = 0;
  bool remote_seen = false;
  for (const StatsReport& r : reports) {
    if (r.type == StatsReport::kStatsReportTypeIceRemoteCandidate &&
        r.id == value(*active, Name::kRemoteCandidateId)) {
      remote_seen = true;
    }
    if (r.type != StatsReport::kStatsReportTypeIceLocalCandidate) continue;
    EXPECT_STREQ("localcandidate", r.TypeToString());
    EXPECT_EQ("loopback", value(r, Name::kCandidateNetworkType));
    if (value(r, Name::kCandidateIPAddress) + ":" + value(r, Name::kCandidatePortNumber) +
            value(r, Name::kCandidateTransportType) ==
        value(*active, Name::kLocalAddress) + value(*active, Name::kTransportType)) {
      ++matches;
      EXPECT_EQ(r.id, value(*active, Name::kLocalCandidateId));
    }
  }
  EXPECT_EQ(1, matches);
  EXPECT_TRUE(remote_seen);
  ASSERT_NE(nullptr, component);
  EXPECT_EQ("connected", value(*component, Name::kDtlsState));
  EXPECT_EQ(active->id, value(*component, Name::kSelectedCandidatePairId));
  EXPECT_NE("<none>", value(*component, Name::kSrtpCipher));
}

class PeerConnectionMediaTest : public ::testing::Test {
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
  }
  void TearDown() override {
    a_ = nullptr;
    b_ = nullptr;
    factory_ = nullptr;
  }

  bool WaitFor(std::function<bool()> cond, int max_ms = 10000) {
    return rtc::WaitWithFakeClock(clock_, cond, max_ms);
  }
  std::unique_ptr<SessionDescriptionInterface> Create(PeerConnectionInterface* pc, bool offer,
                                                      PeerConnectionInterface::RTCOfferAnswerOptions opts = {}) {
    rtc::scoped_refptr<test::CreateObserver> o(new rtc::RefCountedObject<test::CreateObserver>());
    if (offer) {
      pc->CreateOffer(o.get(), opts);
    } else {
      pc->CreateAnswer(o.get(), opts);
    }
    EXPECT_TRUE(WaitFor([&] { return o->done(); }));
    return o->TakeDescription();
  }
  RTCError Set(PeerConnectionInterface* pc, bool local, std::unique_ptr<SessionDescriptionInterface> d) {
    rtc::scoped_refptr<test::SetObserver> o(new rtc::RefCountedObject<test::SetObserver>());
    if (local) {
      pc->SetLocalDescription(o.get(), d.release());
    } else {
      pc->SetRemoteDescription(o.get(), d.release());
    }
    EXPECT_TRUE(WaitFor([&] { return o->done(); }));
    return o->error();
  }
  static std::string Text(const SessionDescriptionInterface* d) {
    std::string s;
    d->ToString(&s);
    return s;
  }
  // Offer from A (optionally edited), answer from B; returns the offer text.
  std::string Negotiate(std::function<void(std::string*)> edit_offer = nullptr,
                        PeerConnectionInterface::RTCOfferAnswerOptions opts = {}) {
    auto offer = Create(a_.get(), true, opts);
    std::string text = Text(offer.get());
    if (edit_offer) edit_offer(&text);
    EXPECT_TRUE(Set(a_.get(), true, CreateSessionDescription(SdpType::kOffer, text)).ok());
    EXPECT_TRUE(Set(b_.get(), false, CreateSessionDescription(SdpType::kOffer, text)).ok());
    EXPECT_TRUE(Set(b_.get(), true, Create(b_.get(), false)).ok());
    EXPECT_TRUE(
        Set(a_.get(), false, CreateSessionDescription(SdpType::kAnswer, Text(b_->local_description())))
            .ok());
    return text;
  }

  rtc::ScopedFakeClock clock_;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  TrackObserver oa_, ob_;
  rtc::scoped_refptr<PeerConnectionInterface> a_, b_;
};

TEST_F(PeerConnectionMediaTest, TracksReachTheRemoteSideWithTheirStream) {
  auto stream = factory_->CreateLocalMediaStream("stream1");
  auto audio = factory_->CreateAudioTrack("audio1", nullptr);
  auto video = factory_->CreateVideoTrack("video1", nullptr);
  stream->AddTrack(audio.get());
  stream->AddTrack(video.get());
  ASSERT_TRUE(a_->AddStream(stream.get()));
  auto senders = a_->GetSenders();
  ASSERT_EQ(2u, senders.size());
  EXPECT_EQ("audio1", senders[0]->id());
  EXPECT_EQ(cricket::MEDIA_TYPE_AUDIO, senders[0]->media_type());
  EXPECT_EQ(cricket::MEDIA_TYPE_VIDEO, senders[1]->media_type());
  EXPECT_NE(0u, senders[0]->ssrc());

  std::string offer = Negotiate();
  EXPECT_NE(std::string::npos, offer.find("a=group:BUNDLE 0 1"));
  EXPECT_NE(std::string::npos, offer.find("a=msid:stream1 audio1"));
  EXPECT_NE(std::string::npos, offer.find("a=ssrc:" + std::to_string(senders[0]->ssrc()) + " cname:"));
  EXPECT_NE(std::string::npos, offer.find("a=rtpmap:111 opus/48000/2"));
  EXPECT_NE(std::string::npos, offer.find("a=fmtp:111 minptime=10;useinbandfec=1"));
  EXPECT_NE(std::string::npos, offer.find("a=ssrc-group:FID " + std::to_string(senders[1]->ssrc())));

  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(ob_.mu);
    return ob_.tracks.size() == 2 && ob_.streams.size() == 1;
  }));
  {
    std::lock_guard<std::mutex> lock(ob_.mu);
    EXPECT_EQ("stream1", ob_.streams[0]->id());
    ASSERT_EQ(1u, ob_.streams[0]->GetAudioTracks().size());
    EXPECT_EQ("audio1", ob_.streams[0]->GetAudioTracks()[0]->id());
    EXPECT_EQ("video1", ob_.streams[0]->GetVideoTracks()[0]->id());
    EXPECT_EQ("0", ob_.tracks[0]->mid().value_or(""));
  }
  // Media only: DTLS still runs, and the connection becomes connected.
  ASSERT_TRUE(WaitFor([&] { return oa_.last_pc() == PCState::kConnected; }));
  std::string answer = Text(a_->remote_description());
  EXPECT_NE(std::string::npos, answer.find("a=recvonly"));
  EXPECT_EQ(RtpTransceiverDirection::kSendOnly, a_->GetTransceivers()[0]->current_direction());

  rtc::scoped_refptr<StatsSink> sink(new rtc::RefCountedObject<StatsSink>());
  ASSERT_TRUE(a_->GetStats(sink.get(), nullptr, PeerConnectionInterface::kStatsOutputLevelStandard));
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(sink->mu);
    return !sink->got.empty();
  }));
  std::lock_guard<std::mutex> lock(sink->mu);
  ExpectTransportStats(sink->got);
}

TEST_F(PeerConnectionMediaTest, NoMsidGivesTheDefaultStream) {
  a_->AddTrack(factory_->CreateAudioTrack("a1", nullptr), {"s"});
  Negotiate([](std::string* offer) {
    // Strip every msid the way a peer without them would send.
    std::string out;
    size_t pos = 0;
    while (pos < offer->size()) {
      size_t end = offer->find("\r\n", pos);
      std::string line = offer->substr(pos, end - pos);
      if (line.find("msid:") == std::string::npos) out += line + "\r\n";
      pos = end + 2;
    }
    *offer = out;
  });
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(ob_.mu);
    return ob_.streams.size() == 1;
  }));
  std::lock_guard<std::mutex> lock(ob_.mu);
  EXPECT_EQ("default", ob_.streams[0]->id());
}

TEST_F(PeerConnectionMediaTest, SimulcastEncodingsAndSenderParameters) {
  RtpTransceiverInit init;
  init.stream_ids = {"s"};
  for (const char* rid : {"l", "m", "h"}) {
    RtpEncodingParameters e;
    e.rid = rid;
    init.send_encodings.push_back(e);
  }
  auto t = a_->AddTransceiver(factory_->CreateVideoTrack("v", nullptr), init);
  ASSERT_TRUE(t.ok());
  auto sender = t.value()->sender();
  RtpParameters p = sender->GetParameters();
  ASSERT_EQ(3u, p.encodings.size());
  p.encodings[0].raw_width = 320;
  p.encodings[0].raw_height = 180;
  p.encodings[2].max_bitrate_bps = 1500000;
  p.degradation_preference = DegradationPreference::MAINTAIN_RESOLUTION;
  EXPECT_TRUE(sender->SetParameters(p).ok());
  RtpParameters back = sender->GetParameters();
  EXPECT_EQ(320, back.encodings[0].raw_width);
  EXPECT_EQ(1500000, back.encodings[2].max_bitrate_bps);
  EXPECT_EQ(DegradationPreference::MAINTAIN_RESOLUTION, back.degradation_preference);
  // Changing the layout is refused.
  RtpParameters fewer = back;
  fewer.encodings.pop_back();
  EXPECT_EQ(RTCErrorType::INVALID_MODIFICATION, sender->SetParameters(fewer).type());
  RtpParameters renamed = back;
  renamed.encodings[1].rid = "x";
  EXPECT_FALSE(sender->SetParameters(renamed).ok());
  // A track of the wrong kind is refused, null is taken.
  EXPECT_FALSE(sender->SetTrack(factory_->CreateAudioTrack("a", nullptr).get()));
  EXPECT_TRUE(sender->SetTrack(factory_->CreateVideoTrack("v2", nullptr).get()));
  EXPECT_EQ("v", sender->id());

  auto offer = Create(a_.get(), true);
  std::string text = Text(offer.get());
  EXPECT_NE(std::string::npos, text.find("a=rid:l send"));
  EXPECT_NE(std::string::npos, text.find("a=simulcast:send l;m;h"));
}

TEST_F(PeerConnectionMediaTest, OfferToReceiveAddsReceiveOnlySections) {
  PeerConnectionInterface::RTCOfferAnswerOptions opts;
  opts.offer_to_receive_audio = 1;
  opts.offer_to_receive_video = 1;
  auto offer = Create(a_.get(), true, opts);
  std::string text = Text(offer.get());
  EXPECT_NE(std::string::npos, text.find("m=audio 9 UDP/TLS/RTP/SAVPF 111 0 8"));
  EXPECT_NE(std::string::npos, text.find("m=video 9 UDP/TLS/RTP/SAVPF 96 97 102 103"));
  EXPECT_NE(std::string::npos, text.find("a=recvonly"));
  EXPECT_EQ(2u, a_->GetTransceivers().size());
}

}  // namespace
}  // namespace webrtc
