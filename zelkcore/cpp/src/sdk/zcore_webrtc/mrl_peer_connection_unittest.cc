/*
 * Drives a MrlPeerConnection through connection states, SDP exchange, candidate blacklisting,
 * sender setup and closing, and checks what it signals and logs. Most cases share a fixture that
 * puts the wrapper on an owner thread, injects ICE and connection events from the test thread, and
 * moves a fake clock to trigger timeouts. Signals land in a Recorder and reported log lines in a
 * ReportSink, both locked because they are written on other threads than the one that reads them.
 * The last test uses real time and real connection events, with two wrappers talking to each
 * other.
 */
#include "sdk/zcore_webrtc/mrl_peer_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/video/i420_buffer.h"
#include "pc/peer_connection_test_util.h"
#include "rtc_base/event.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/named_observer_registry.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_webrtc/mrl_sdp_test_offers.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

namespace zelk {
namespace {

using IceState = webrtc::PeerConnectionInterface::IceConnectionState;
using PcState = webrtc::PeerConnectionInterface::PeerConnectionState;

// Collects what the wrapper signals, on the owner's thread.
class Recorder : public sigslot::has_slots<> {
 public:
  // Has to run before Init, since the expected state lists start with kInited and a later
  // connection would miss it.
  void Connect(MrlPeerConnection* pc) {
    pc->SignalPeerConnectionChanged.connect(this, &Recorder::OnState);
    pc->SignalPeerSdpCreated.connect(this, &Recorder::OnSdp);
    pc->SignalPeerError.connect(this, &Recorder::OnError);
    pc->SignalAddedRemoteStream.connect(this, &Recorder::OnStream);
  }
  void OnState(const std::string&, ConnectionState state, const std::string&) {
    std::lock_guard<std::mutex> lock(mu);
    states.push_back(state);
  }
  void OnSdp(const std::string&, const std::string& sdp) {
    std::lock_guard<std::mutex> lock(mu);
    sdps.push_back(sdp);
  }
  void OnError(const std::string&, const std::string& error) {
    std::lock_guard<std::mutex> lock(mu);
    errors.push_back(error);
  }
  void OnStream(const std::string&, rtc::scoped_refptr<webrtc::MediaStreamInterface>) {
    std::lock_guard<std::mutex> lock(mu);
    ++streams;
  }
  // Returns a copy made under the lock, so a test can compare or index it while the owner thread
  // goes on appending.
  std::vector<ConnectionState> States() {
    std::lock_guard<std::mutex> lock(mu);
    return states;
  }
  std::vector<std::string> Sdps() {
    std::lock_guard<std::mutex> lock(mu);
    return sdps;
  }
  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> lock(mu);
    return errors;
  }

  std::mutex mu;
  std::vector<ConnectionState> states;
  std::vector<std::string> sdps;
  std::vector<std::string> errors;
  int streams = 0;
};

// Keeps the log lines flagged as reports and drops the rest, which is why the one-argument
// overload is empty. Tests register it at LS_NONE and still expect the reported lines to arrive.
// The logger holds a plain pointer to the sink, so each test removes it before it goes out of
// scope.
class ReportSink : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string&) override {}
  void OnLogMessage(const std::string& message, rtc::LoggingSeverity, uint32_t module_flags,
                    uint32_t log_type, bool report) override {
    if (!report) return;
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back({message, module_flags, log_type});
  }
  bool Has(const std::string& text, uint32_t module_flags, uint32_t log_type) {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& l : lines_) {
      if (l.text.find(text) != std::string::npos && l.module_flags == module_flags &&
          l.log_type == log_type) {
        return true;
      }
    }
    return false;
  }

 private:
  struct Line {
    std::string text;
    uint32_t module_flags;
    uint32_t log_type;
  };
  std::mutex mu_;
  std::vector<Line> lines_;
};

// Leaves the layers unset, so a wrapper built from it makes no video sender in AddLocalStream.
// Tests that need one fill in layers first.
rtc::scoped_refptr<MrlMediaConfig> MakeConfig() {
  rtc::scoped_refptr<MrlMediaConfig> config(new rtc::RefCountedObject<MrlMediaConfig>());
  config->audio_codec = "opus";
  config->video_codec = "H264";
  return config;
}

// Uses one protocol for both ends. The remote port is 40000, the same as in the UDP candidate
// lines the tests feed to Negotiate.
cricket::CandidatePairChangeEvent PairEvent(const std::string& ip, const std::string& protocol) {
  cricket::CandidatePairChangeEvent event;
  event.selected_candidate_pair.remote.set_address(rtc::SocketAddress(ip, 40000));
  event.selected_candidate_pair.remote.set_protocol(protocol);
  event.selected_candidate_pair.local.set_address(rtc::SocketAddress("127.0.0.1", 50000));
  event.selected_candidate_pair.local.set_protocol(protocol);
  return event;
}

// The wrapper on its own thread over a real platform connection. The
// connection reports to a recording observer, so the ICE and connection
// events the wrapper sees are only those the test injects (as the signaling
// thread would).
class MrlPeerConnectionStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = rtc::Thread::Create();
    owner_->SetName("zelkcore_thread", nullptr);
    ASSERT_TRUE(owner_->Start());
    factory_ = webrtc::CreateModularPeerConnectionFactory(webrtc::PeerConnectionFactoryDependencies());
    webrtc::PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = {"127.0.0.1"};
    factory_->SetOptions(options);
    wrapper_ = owner_->Invoke<rtc::scoped_refptr<MrlPeerConnection>>(RTC_FROM_HERE, [] {
      return MrlPeerConnection::Create("conn-1", MakeConfig(), true, false, true);
    });
    recorder_.Connect(wrapper_.get());
    pc_ = factory_->CreatePeerConnection(ZcoreGlobalRtcResource::CreateRTCConfiguration(true),
                                         nullptr, nullptr, &platform_observer_);
    ASSERT_TRUE(pc_);
    OnOwner([&] {
      wrapper_->Init(pc_, nullptr, webrtc::CustomEncodedDataDependencies(),
                     webrtc::SdpSemantics::kUnifiedPlan);
    });
  }
  void TearDown() override {
    // The last reference held here is dropped on the owner thread, after Close. Some tests have
    // closed the wrapper already, so Close must accept a second call.
    OnOwner([&] {
      wrapper_->Close();
      wrapper_ = nullptr;
    });
    // The owner thread first: a task still in flight there (the close ran
    // while it waited on the signaling thread) must finish before the
    // factory takes the platform threads away.
    owner_->Stop();
    pc_ = nullptr;
    factory_ = nullptr;
  }
  template <class F>
  void OnOwner(F&& f) {
    owner_->Invoke<void>(RTC_FROM_HERE, std::forward<F>(f));
  }
  // Posted tasks run before a later blocking invoke.
  void Sync() { OnOwner([] {}); }
  // Called from the test thread; the wrapper handles the event in a task on its owner thread. Sync
  // waits for that task, so the recorded states are up to date when this returns.
  void Ice(IceState state) {
    wrapper_->OnStandardizedIceConnectionChange(state);
    Sync();
  }
  void Pc(PcState state) {
    wrapper_->OnConnectionChange(state);
    Sync();
  }
  // Moves the fake clock in steps of 100 ms, so a delayed task that posts another one does so
  // close to its due time and not at the end of the whole jump. The division drops any remainder:
  // 4900 gives 49 steps, but 4950 would too.
  void Advance(int ms) {
    for (int i = 0; i < ms / 100; ++i) clock_.AdvanceTime(100);
    Sync();
  }
  // Offer from the wrapper, answer from a second platform peer; the answer's
  // candidates are replaced by `candidate_lines`.
  void Negotiate(const std::string& candidate_lines) {
    OnOwner([&] { wrapper_->CreateOffer(ZcoreGlobalRtcResource::CreateOfferOptions(false, 1)); });
    // The offer is created asynchronously. This allows up to 500 steps of 10 ms, five seconds of
    // fake time, and stops at the first SDP.
    for (int i = 0; i < 500 && recorder_.Sdps().empty(); ++i) clock_.AdvanceTime(10);
    // A failed ASSERT here returns from Negotiate alone; the calling test carries on with its next
    // line.
    ASSERT_EQ(recorder_.Sdps().size(), 1u);
    std::string answer = test::MakePlatformAnswer(recorder_.Sdps()[0]);
    ASSERT_FALSE(answer.empty());
    std::string stripped;
    size_t pos = 0;
    bool inserted = false;
    while (pos < answer.size()) {
      size_t end = answer.find("\r\n", pos);
      // The last line may lack its line break. Then end is the answer's size, and pos = end + 2
      // below moves past it and ends the loop.
      if (end == std::string::npos) end = answer.size();
      const std::string line = answer.substr(pos, end - pos);
      if (line.rfind("a=candidate:", 0) != 0 && line.rfind("a=end-of-candidates", 0) != 0) {
        stripped += line + "\r\n";
        // Each media section can have its own a=ice-pwd line, but the candidates go in once, after
        // the first. They are inserted as given, so candidate_lines must bring its own line
        // breaks.
        if (!inserted && line.rfind("a=ice-pwd:", 0) == 0) {
          stripped += candidate_lines;
          inserted = true;
        }
      }
      pos = end + 2;
    }
    ASSERT_TRUE(inserted);
    OnOwner([&] { wrapper_->ProcessSdpDescription(stripped); });
    Sync();
  }

  // Declared first so that it is in place before the owner thread and the factory exist and is
  // destroyed after the other members. Time read through WebRTC's clock then moves by AdvanceTime.
  rtc::ScopedFakeClock clock_;
  std::unique_ptr<rtc::Thread> owner_;
  rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory_;
  webrtc::test::RecordingObserver platform_observer_;
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc_;
  rtc::scoped_refptr<MrlPeerConnection> wrapper_;
  Recorder recorder_;
};

using S = ConnectionState;

// Reconnecting after 4.9 seconds has to cancel the pending failure, not just beat it: the further
// 10 seconds would otherwise add a kFailed at the end of the list.
TEST_F(MrlPeerConnectionStateTest, DisconnectedThenConnectedWithinGrace) {
  Ice(IceState::kIceConnectionConnected);
  Ice(IceState::kIceConnectionDisconnected);
  Advance(4900);
  Ice(IceState::kIceConnectionConnected);
  Advance(10000);
  EXPECT_EQ(recorder_.States(),
            (std::vector<S>{S::kInited, S::kConnected, S::kDisconnected, S::kConnected}));
}

TEST_F(MrlPeerConnectionStateTest, DisconnectedTooLongFailsOnce) {
  ReportSink reports;
  rtc::LogMessage::AddLogToStream(&reports, rtc::LS_NONE);
  // The wait of 5.1 seconds makes the wrapper fail by itself, and the ICE failure that follows
  // must not signal a second kFailed. Together with the 4.9 seconds of the test before, this
  // places the timeout between those two values.
  Ice(IceState::kIceConnectionDisconnected);
  Advance(5100);
  Ice(IceState::kIceConnectionFailed);
  rtc::LogMessage::RemoveLogToStream(&reports);
  EXPECT_EQ(recorder_.States(), (std::vector<S>{S::kInited, S::kDisconnected, S::kFailed}));
  EXPECT_TRUE(reports.Has("disconnect timeout, go Failed active, id: conn-1", rtc::kLogModuleLocal, 3));
}

TEST_F(MrlPeerConnectionStateTest, IceAndPeerFailuresTable) {
  // The value is cast to IceConnectionState when ice is true and to PeerConnectionState otherwise.
  // In both enums 2 means connected and 4 means failed, but 3 is completed for ICE and
  // disconnected for the peer connection.
  struct Step {
    bool ice;
    int value;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<S> expected;
  };
  const Case cases[] = {
      {"ice failed twice", {{true, 4}, {true, 4}}, {S::kInited, S::kFailed}},
      {"pc failed after ice failed", {{true, 4}, {false, 4}}, {S::kInited, S::kFailed}},
      {"checking and completed change nothing", {{true, 1}, {true, 3}, {true, 0}}, {S::kInited}},
      {"pc connected changes no state", {{true, 2}, {false, 2}}, {S::kInited, S::kConnected}},
      {"connected twice signals once", {{true, 2}, {true, 2}}, {S::kInited, S::kConnected}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest has already run SetUp, so each case first takes that fixture down and builds a new
    // one. The lists must be cleared between the two calls: closing the old wrapper can add
    // kClosed, and the new Init adds the kInited that the case expects. The last SetUp is matched
    // by gtest's own TearDown.
    TearDown();
    recorder_.states.clear();
    recorder_.sdps.clear();
    SetUp();
    for (const Step& s : c.steps) {
      if (s.ice) {
        Ice(static_cast<IceState>(s.value));
      } else {
        Pc(static_cast<PcState>(s.value));
      }
    }
    EXPECT_EQ(recorder_.States(), c.expected);
  }
}

// ICE reports connected over UDP, but the peer connection itself never gets there. The wrapper
// tolerates this at 7.9 seconds; by 8.2 seconds it has blacklisted the remote address and failed.
// kConnecting appears in the list because Negotiate starts an offer.
TEST_F(MrlPeerConnectionStateTest, BrokenUdpPathBlacklistsAndFails) {
  ReportSink reports;
  rtc::LogMessage::AddLogToStream(&reports, rtc::LS_NONE);
  Negotiate("a=candidate:1 1 udp 2122260223 192.0.2.10 40000 typ host\r\n");
  wrapper_->OnIceSelectedCandidatePairChanged(PairEvent("192.0.2.10", "udp"));
  Ice(IceState::kIceConnectionConnected);
  Advance(7900);
  EXPECT_FALSE(IsCandidateIpInBlacklist("192.0.2.10"));
  Advance(300);
  rtc::LogMessage::RemoveLogToStream(&reports);
  EXPECT_TRUE(IsCandidateIpInBlacklist("192.0.2.10"));
  EXPECT_EQ(recorder_.States(),
            (std::vector<S>{S::kInited, S::kConnecting, S::kConnected, S::kFailed}));
  EXPECT_TRUE(reports.Has("force use tcp, go Failed active, id: conn-1", rtc::kLogModuleLocal, 3));
  EXPECT_TRUE(reports.Has("selected candidate address: 192.0.2.10, protocol: udp",
                          rtc::kLogModuleLocal, 3));
  // The blacklist is reached through free functions and outlives the fixture, so an entry left
  // behind could affect later tests. The tests also use different addresses for the same reason.
  RemoveCandidateIpFromBlacklist("192.0.2.10");
}

TEST_F(MrlPeerConnectionStateTest, TcpPathOrConnectedPeerIsLeftAlone) {
  Negotiate("a=candidate:1 1 udp 2122260223 192.0.2.11 40000 typ host\r\n");
  // The pair's protocol decides here: the answer offered a UDP candidate, but the selected pair
  // says tcp, so 9 seconds without a connected peer neither fail the wrapper nor blacklist the
  // address.
  wrapper_->OnIceSelectedCandidatePairChanged(PairEvent("192.0.2.11", "tcp"));
  Ice(IceState::kIceConnectionConnected);
  Advance(9000);
  EXPECT_FALSE(IsCandidateIpInBlacklist("192.0.2.11"));
  EXPECT_EQ(recorder_.States().back(), S::kConnected);
}

TEST_F(MrlPeerConnectionStateTest, PeerConnectedCancelsCheckAndClearsBlacklist) {
  // The blacklisted address ends in .12 while the answer's candidate ends in .13, so removing
  // blacklisted candidates from the answer plays no part. The selected pair then names .12, which
  // is the entry that the connected event must clear.
  AddCandidateIpToBlacklist("192.0.2.12");
  Negotiate(
      "a=candidate:1 1 udp 2122260223 192.0.2.13 40000 typ host\r\n");
  wrapper_->OnIceSelectedCandidatePairChanged(PairEvent("192.0.2.12", "udp"));
  Ice(IceState::kIceConnectionConnected);
  Pc(PcState::kConnected);
  EXPECT_FALSE(IsCandidateIpInBlacklist("192.0.2.12"));
  // Longer than the 8.2 seconds by which an unconnected UDP path has failed, so a check left
  // running would show up as kFailed.
  Advance(9000);
  EXPECT_EQ(recorder_.States().back(), S::kConnected);
}

TEST_F(MrlPeerConnectionStateTest, BlacklistedUdpCandidateIsRemovedAndNotChecked) {
  AddCandidateIpToBlacklist("192.0.2.14");
  Negotiate(
      "a=candidate:1 1 udp 2122260223 192.0.2.14 40000 typ host\r\n"
      "a=candidate:2 1 tcp 1518280447 192.0.2.14 443 typ host tcptype passive\r\n");
  std::string applied;
  OnOwner([&] {
    ASSERT_TRUE(pc_->remote_description());
    pc_->remote_description()->ToString(&applied);
  });
  // Port 40000 is part of the search text because the TCP candidate has the same address with port
  // 443; a search for the address alone could match that one.
  EXPECT_EQ(applied.find("192.0.2.14 40000"), std::string::npos);
  // A UDP pair on an address that is already blacklisted must not start the broken path check, so
  // the state is still kConnected after 9 seconds.
  wrapper_->OnIceSelectedCandidatePairChanged(PairEvent("192.0.2.14", "udp"));
  Ice(IceState::kIceConnectionConnected);
  Advance(9000);
  EXPECT_EQ(recorder_.States().back(), S::kConnected);
  RemoveCandidateIpFromBlacklist("192.0.2.14");
}

TEST_F(MrlPeerConnectionStateTest, CloseDropsPendingIceTasksAndTimers) {
  Ice(IceState::kIceConnectionConnected);
  rtc::Event release;
  // Hold the owner thread, queue platform events behind it, then close from
  // a task that runs before them.
  owner_->PostTask(RTC_FROM_HERE, [&] {
    release.Wait(rtc::Event::kForever);
    wrapper_->Close();
  });
  // These three calls queue up behind the held task, so Close has run by the time the owner thread
  // reaches them. The disconnect and the failure must add no state, and the success must produce
  // no SDP. Sync then makes sure the held task is done with the local event before the test
  // returns.
  wrapper_->OnStandardizedIceConnectionChange(IceState::kIceConnectionDisconnected);
  wrapper_->OnConnectionChange(PcState::kFailed);
  wrapper_->OnSuccess(nullptr);
  release.Set();
  Sync();
  Advance(6000);
  EXPECT_EQ(recorder_.States(), (std::vector<S>{S::kInited, S::kConnected, S::kClosed}));
  EXPECT_EQ(wrapper_->state(), S::kClosed);
  EXPECT_TRUE(recorder_.Sdps().empty());
  EXPECT_FALSE(wrapper_->peer_connection());
}

TEST_F(MrlPeerConnectionStateTest, ClosedWrapperRefusesWork) {
  OnOwner([&] { wrapper_->Close(); });
  wrapper_->OnSuccess(nullptr);
  Ice(IceState::kIceConnectionDisconnected);
  Advance(6000);
  // Work requested after Close is refused by a false return or has no effect; the connection is
  // already gone, so none of these calls may rely on it.
  OnOwner([&] {
    EXPECT_FALSE(wrapper_->ReplaceVideoTrack(nullptr));
    EXPECT_FALSE(wrapper_->SendSEIMsg("hello", 1));
    wrapper_->ProcessSdpDescription("v=0\r\n");
  });
  // Only what came before Close: its slots are gone.
  EXPECT_EQ(recorder_.States(), (std::vector<S>{S::kInited, S::kClosed}));
  EXPECT_EQ(wrapper_->state(), S::kClosed);
}

TEST_F(MrlPeerConnectionStateTest, UnparsableAnswerRaisesError) {
  // The offer comes first so that the bad text arrives as an answer to it. A parse failure raises
  // one error and leaves the state at kConnecting, unlike a failed offer, which closes the
  // wrapper.
  OnOwner([&] { wrapper_->CreateOffer(ZcoreGlobalRtcResource::CreateOfferOptions(true, 1)); });
  for (int i = 0; i < 500 && recorder_.Sdps().empty(); ++i) clock_.AdvanceTime(10);
  OnOwner([&] { wrapper_->ProcessSdpDescription("this is not sdp"); });
  ASSERT_EQ(recorder_.Errors().size(), 1u);
  EXPECT_FALSE(recorder_.Errors()[0].empty());
  EXPECT_EQ(recorder_.States().back(), S::kConnecting);
}

TEST_F(MrlPeerConnectionStateTest, OfferFailureClosesWithReport) {
  ReportSink reports;
  rtc::LogMessage::AddLogToStream(&reports, rtc::LS_NONE);
  // Takes the place of the platform's callback for a failed offer. The wrapper ends up closed, but
  // listeners hear of it through the error signal: unlike a direct Close, no kClosed is recorded.
  wrapper_->OnFailure(webrtc::RTCError(webrtc::RTCErrorType::INTERNAL_ERROR, "no codecs"));
  Sync();
  rtc::LogMessage::RemoveLogToStream(&reports);
  EXPECT_EQ(recorder_.Errors(), std::vector<std::string>{"no codecs"});
  EXPECT_EQ(wrapper_->state(), S::kClosed);
  EXPECT_EQ(recorder_.States().back(), S::kInited);  // no state signal
  EXPECT_TRUE(reports.Has("mrl_peer connect failed, error: no codecs, id: conn-1",
                          rtc::kLogModuleLocal, 3));
}

TEST_F(MrlPeerConnectionStateTest, LocalSdpIsRewrittenAndLoggedWithoutPassword) {
  struct Sink : rtc::LogSink {
    void OnLogMessage(const std::string& m) override {
      std::lock_guard<std::mutex> lock(mu);
      text += m;
    }
    std::mutex mu;
    std::string text;
  } sink;
  // Registered at LS_INFO, not LS_NONE as for ReportSink, because the line about the local SDP is
  // looked for among ordinary log output.
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_INFO);
  OnOwner([&] { wrapper_->CreateOffer(ZcoreGlobalRtcResource::CreateOfferOptions(false, 1)); });
  for (int i = 0; i < 500 && recorder_.Sdps().empty(); ++i) clock_.AdvanceTime(10);
  Sync();
  rtc::LogMessage::RemoveLogToStream(&sink);
  ASSERT_EQ(recorder_.Sdps().size(), 1u);
  const std::string sdp = recorder_.Sdps()[0];
  EXPECT_NE(sdp.find("a=zelkversion:"), std::string::npos);
  const size_t pwd = sdp.find("a=ice-pwd:");
  ASSERT_NE(pwd, std::string::npos);
  // The prefix "a=ice-pwd:" is 10 characters long. With the prefix at 100 and the line break at
  // 134, this takes 24 characters from position 110.
  const std::string password = sdp.substr(pwd + 10, sdp.find("\r\n", pwd) - pwd - 10);
  std::lock_guard<std::mutex> lock(sink.mu);
  EXPECT_NE(sink.text.find("set local sdp for conn-1"), std::string::npos);
  EXPECT_EQ(sink.text.find(password), std::string::npos);
}

TEST_F(MrlPeerConnectionStateTest, SeiNeedsAStreamAndACountInRange) {
  OnOwner([&] {
    // 0 and 31 fall outside the accepted count. The null message is paired with a count of 1,
    // which is in range, so the count can't be the reason for that refusal.
    EXPECT_FALSE(wrapper_->SendSEIMsg("hello", 0));
    EXPECT_FALSE(wrapper_->SendSEIMsg("hello", 31));
    EXPECT_FALSE(wrapper_->SendSEIMsg(nullptr, 1));
    // No video stream exists to take it.
    EXPECT_FALSE(wrapper_->SendSEIMsg("hello", 3));
  });
}

// Runs without the fixture, as no real connection is needed. Init with a null connection raises
// one error and leaves the wrapper closed, and the explicit Close after it must be harmless.
TEST(MrlPeerConnectionTest, SendSeiBeforeInitAndNullConnection) {
  std::unique_ptr<rtc::Thread> owner = rtc::Thread::Create();
  ASSERT_TRUE(owner->Start());
  owner->Invoke<void>(RTC_FROM_HERE, [] {
    auto wrapper = MrlPeerConnection::Create("c", MakeConfig(), true, true, false);
    Recorder recorder;
    recorder.Connect(wrapper.get());
    EXPECT_FALSE(wrapper->SendSEIMsg("x", 1));
    wrapper->Init(nullptr, nullptr, webrtc::CustomEncodedDataDependencies(),
                  webrtc::SdpSemantics::kUnifiedPlan);
    EXPECT_EQ(recorder.Errors().size(), 1u);
    EXPECT_EQ(wrapper->state(), ConnectionState::kClosed);
    wrapper->Close();
  });
  owner->Stop();
}

TEST_F(MrlPeerConnectionStateTest, FirstVideoFrameRegistersSwitchObserver) {
  // A local stream with a video sender.
  auto stream = factory_->CreateLocalMediaStream("s0");
  stream->AddTrack(factory_->CreateVideoTrack("v0", nullptr).get());
  OnOwner([&] {
    rtc::scoped_refptr<MrlMediaConfig> config = MakeConfig();
    wrapper_->AddLocalStream(stream);
  });
  // No layers: no transceiver; add one the plain way.
  pc_->AddTrack(stream->GetVideoTracks()[0], {"s0"});
  // The observers are registered under names that end in this ssrc, such as "videoSwitch" plus the
  // number, so the test needs the value that the real sender carries. Zero would mean that none
  // was assigned.
  uint32_t ssrc = 0;
  for (const auto& sender : pc_->GetSenders()) {
    if (sender->media_type() == cricket::MEDIA_TYPE_VIDEO) ssrc = sender->ssrc();
  }
  ASSERT_NE(ssrc, 0u);
  struct Switches : sigslot::has_slots<> {
    void OnVideo(const std::string&, bool enabled, int type) {
      std::lock_guard<std::mutex> lock(mu);
      video.push_back({enabled ? 1 : 0, type});
    }
    std::mutex mu;
    std::vector<std::pair<int, int>> video;
  } switches;
  wrapper_->SignalVideoSwitch.connect(&switches, &Switches::OnVideo);
  webrtc::VideoFrame frame =
      webrtc::VideoFrame::Builder().set_video_frame_buffer(webrtc::I420Buffer::Create(4, 4)).build();
  wrapper_->OnFirstVideoFrame(10, frame);
  // The registration asks the connection for its senders; an invoke made
  // meanwhile may run first, so wait for the result itself.
  uint32_t registered = 0;
  for (int i = 0; i < 500 && registered != ssrc; ++i) {
    owner_->Invoke<void>(RTC_FROM_HERE, [&] { registered = wrapper_->switch_ssrc(); });
    if (registered != ssrc) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(registered, ssrc);
  // Calls the registered observer by name, as (false, 1). The wrapper must pass this on through
  // SignalVideoSwitch, which Switches stores as the pair {0, 1}.
  const bool found = webrtc::ObjectRegistry::FindAndCallTyped<webrtc::SwitchObserver>(
      "videoSwitch" + std::to_string(ssrc),
      [](webrtc::SwitchObserver* o) { o->OnVideoSwitch(false, 1); });
  EXPECT_TRUE(found);
  EXPECT_TRUE(webrtc::ObjectRegistry::FindAndCallTyped<webrtc::SwitchObserver>(
      "simulcastSwitch" + std::to_string(ssrc), [](webrtc::SwitchObserver*) {}));
  {
    std::lock_guard<std::mutex> lock(switches.mu);
    EXPECT_EQ(switches.video, (std::vector<std::pair<int, int>>{{0, 1}}));
  }
  // Close must remove the observer from the registry, or a later lookup by name would reach a
  // wrapper that has shut down.
  OnOwner([&] { wrapper_->Close(); });
  EXPECT_FALSE(webrtc::ObjectRegistry::FindAndCallTyped<webrtc::SwitchObserver>(
      "videoSwitch" + std::to_string(ssrc), [](webrtc::SwitchObserver*) {}));
}

TEST_F(MrlPeerConnectionStateTest, LocalStreamGetsSimulcastSender) {
  auto stream = factory_->CreateLocalMediaStream("s0");
  stream->AddTrack(factory_->CreateAudioTrack("a0", nullptr).get());
  stream->AddTrack(factory_->CreateVideoTrack("v0", nullptr).get());
  rtc::scoped_refptr<MrlMediaConfig> config;
  OnOwner([&] {
    // The fixture's wrapper has the default config; give this one layers.
    wrapper_->Close();
    config = MakeConfig();
    // The expected encodings follow from these layers. The bitrates 200 and 1200 become 200000 and
    // 1200000 bits per second, and the first layer's scale is 1280 / 320 = 4.0, measured against
    // the largest width.
    config->layers = {{320, 180, 200}, {1280, 720, 1200}};
    config->simulcast = 2;
    config->network_qos = 1;
    wrapper_ = MrlPeerConnection::Create("conn-2", config, true, true, true);
    pc_ = factory_->CreatePeerConnection(ZcoreGlobalRtcResource::CreateRTCConfiguration(true),
                                         nullptr, nullptr, &platform_observer_);
    wrapper_->Init(pc_, nullptr, {}, webrtc::SdpSemantics::kUnifiedPlan);
    wrapper_->UpdateSenderEncParams();  // before the stream: nothing
    wrapper_->AddLocalStream(stream);
  });
  rtc::scoped_refptr<webrtc::RtpSenderInterface> video;
  int audio = 0;
  for (const auto& sender : pc_->GetSenders()) {
    if (sender->media_type() == cricket::MEDIA_TYPE_VIDEO) video = sender;
    if (sender->media_type() == cricket::MEDIA_TYPE_AUDIO) ++audio;
  }
  EXPECT_EQ(audio, 1);
  ASSERT_TRUE(video);
  webrtc::RtpParameters params = video->GetParameters();
  ASSERT_EQ(params.encodings.size(), 2u);
  EXPECT_EQ(params.encodings[0].rid, "r0");
  EXPECT_EQ(params.encodings[1].rid, "r1");
  EXPECT_EQ(params.encodings[0].max_bitrate_bps, 200000);
  EXPECT_EQ(params.encodings[1].max_bitrate_bps, 1200000);
  EXPECT_EQ(params.encodings[0].scale_resolution_down_by, 4.0);
  EXPECT_EQ(params.degradation_preference, ToDegradationPreference(1));

  // The test and the wrapper share one config object, so setting fps here is enough for the update
  // to see it. The update changes the sender in place, which is why the video pointer taken
  // earlier stays valid, but params is a snapshot and has to be read again.
  OnOwner([&] {
    config->fps = 24;
    wrapper_->UpdateSenderEncParams();
    auto replacement = factory_->CreateVideoTrack("v1", nullptr);
    EXPECT_TRUE(wrapper_->ReplaceVideoTrack(replacement));
  });
  params = video->GetParameters();
  EXPECT_EQ(params.encodings[0].max_framerate, 24.0);
  EXPECT_EQ(params.encodings[1].max_framerate, 24.0);
  EXPECT_EQ(video->track()->id(), "v1");
}

TEST_F(MrlPeerConnectionStateTest, DegradationPreferenceFollowsTheNetworkQosValue) {
  using webrtc::DegradationPreference;
  struct Case {
    int network_qos;
    DegradationPreference expected;
  };
  // A value of 1 selects resolution; the others, including the negative one, fall back to frame
  // rate.
  const Case cases[] = {
      {1, DegradationPreference::MAINTAIN_RESOLUTION},
      {0, DegradationPreference::MAINTAIN_FRAMERATE},
      {2, DegradationPreference::MAINTAIN_FRAMERATE},
      {-1, DegradationPreference::MAINTAIN_FRAMERATE},
  };
  // Reads pc_ through this at each call, so it finds the sender on the connection made for the
  // current case.
  auto video_sender = [this]() -> rtc::scoped_refptr<webrtc::RtpSenderInterface> {
    for (const auto& sender : pc_->GetSenders()) {
      if (sender->media_type() == cricket::MEDIA_TYPE_VIDEO) return sender;
    }
    return nullptr;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network_qos);
    const std::string id = "qos-" + std::to_string(n++);
    auto stream = factory_->CreateLocalMediaStream(id);
    stream->AddTrack(factory_->CreateVideoTrack(id + "-v", nullptr).get());
    rtc::scoped_refptr<MrlMediaConfig> config = MakeConfig();
    config->layers = {{640, 360, 500}};
    config->network_qos = c.network_qos;
    // The other flag says the opposite: only the QoS value counts.
    config->maintain_resolution = c.expected != DegradationPreference::MAINTAIN_RESOLUTION;
    OnOwner([&] {
      wrapper_->Close();
      pc_ = factory_->CreatePeerConnection(ZcoreGlobalRtcResource::CreateRTCConfiguration(true),
                                           nullptr, nullptr, &platform_observer_);
      wrapper_ = MrlPeerConnection::Create(id, config, true, true, true);
      wrapper_->Init(pc_, nullptr, {}, webrtc::SdpSemantics::kUnifiedPlan);
      wrapper_->AddLocalStream(stream);
    });
    rtc::scoped_refptr<webrtc::RtpSenderInterface> video = video_sender();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->GetParameters().degradation_preference, c.expected);

    // A later change of the value reaches the same sender in place.
    const int other = c.expected == DegradationPreference::MAINTAIN_RESOLUTION ? 0 : 1;
    // The value is chosen to flip the preference: 1 changes to 0, and 0, 2 and -1 change to 1. An
    // update that did nothing would therefore fail the check. The second update then restores the
    // case's own value.
    OnOwner([&] {
      config->network_qos = other;
      wrapper_->UpdateSenderDegradationPreference();
    });
    EXPECT_EQ(video->GetParameters().degradation_preference, ToDegradationPreference(other));
    OnOwner([&] {
      config->network_qos = c.network_qos;
      wrapper_->UpdateSenderDegradationPreference();
    });
    EXPECT_EQ(video->GetParameters().degradation_preference, c.expected);
  }
}

// Two wrappers negotiate for real over loopback: offer, rewritten SDP,
// answer, ICE, DTLS and a data channel.
TEST(MrlPeerConnectionLoopbackTest, OfferAnswerAndDataChannel) {
  auto factory =
      webrtc::CreateModularPeerConnectionFactory(webrtc::PeerConnectionFactoryDependencies());
  webrtc::PeerConnectionFactoryInterface::Options options;
  options.network_allow_list = {"127.0.0.1"};
  factory->SetOptions(options);
  std::unique_ptr<rtc::Thread> owner = rtc::Thread::Create();
  owner->SetName("zelkcore_thread", nullptr);
  ASSERT_TRUE(owner->Start());

  Recorder rec_a, rec_b;
  rtc::scoped_refptr<MrlPeerConnection> a, b;
  rtc::scoped_refptr<webrtc::DataChannelInterface> ch_a, ch_b;
  webrtc::test::MessageLog log_b;
  owner->Invoke<void>(RTC_FROM_HERE, [&] {
    a = MrlPeerConnection::Create("pub-1", MakeConfig(), true, false, true);
    b = MrlPeerConnection::Create("sub-1", MakeConfig(), true, false, false);
    rec_a.Connect(a.get());
    rec_b.Connect(b.get());
    auto config = ZcoreGlobalRtcResource::CreateRTCConfiguration(true);
    // Each wrapper is itself the observer of its connection here, so the state changes come from
    // real ICE events and not from the test.
    a->Init(factory->CreatePeerConnection(config, nullptr, nullptr, a.get()), nullptr, {},
            config.sdp_semantics);
    b->Init(factory->CreatePeerConnection(config, nullptr, nullptr, b.get()), nullptr, {},
            config.sdp_semantics);
    webrtc::DataChannelInit init;
    // With negotiated set, no open message is sent in band; both sides must create the channel
    // with the same id. Creating it before the offer puts a data section into the SDP.
    init.negotiated = true;
    init.id = 1;
    ch_a = a->CreateDataChannel("pub-1_DTS", &init);
    ch_b = b->CreateDataChannel("pub-1_DTS", &init);
    a->CreateOffer(ZcoreGlobalRtcResource::CreateOfferOptions(true, 1));
  });
  ASSERT_TRUE(ch_a && ch_b);
  ch_b->RegisterObserver(&log_b);
  // Detaches log_b if a failed ASSERT ends the test early. It is declared after log_b and so
  // destroyed before it. On the normal path the test unregisters by hand and clears ch, which
  // turns the destructor into a no-op.
  struct Unregister {
    ~Unregister() {
      if (ch) ch->UnregisterObserver();
    }
    rtc::scoped_refptr<webrtc::DataChannelInterface> ch;
  } unregister{ch_b};
  // Polls in real time for up to 1000 steps of 10 ms, about ten seconds, and returns the result of
  // one last evaluation. Conditions may be evaluated many times, so they must be repeatable.
  auto wait = [](auto cond) {
    for (int i = 0; i < 1000 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return cond();
  };
  ASSERT_TRUE(wait([&] { return !rec_a.Sdps().empty(); }));
  const std::string offer = rec_a.Sdps()[0];
  EXPECT_NE(offer.find("a=zelkversion:"), std::string::npos);
  owner->Invoke<void>(RTC_FROM_HERE, [&] {
    b->ProcessSdpDescription(offer);
    b->peer_connection()->CreateAnswer(b.get(), webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
  });
  ASSERT_TRUE(wait([&] { return !rec_b.Sdps().empty(); }));
  EXPECT_NE(rec_b.Sdps()[0].find("a=zelkversion:"), std::string::npos);
  // The applied answer carries the gathered candidates (nothing trickles).
  std::string answer;
  // The SDP signalled earlier may predate candidate gathering, so the answer is read from the
  // connection itself. Each poll serializes the local description again until a candidate shows
  // up.
  ASSERT_TRUE(wait([&] {
    owner->Invoke<void>(RTC_FROM_HERE, [&] {
      const auto* desc = b->peer_connection()->local_description();
      if (desc) desc->ToString(&answer);
    });
    return answer.find("a=candidate:") != std::string::npos;
  }));
  owner->Invoke<void>(RTC_FROM_HERE, [&] { a->ProcessSdpDescription(answer); });
  ASSERT_TRUE(wait([&] {
    auto s = rec_a.States();
    return !s.empty() && s.back() == ConnectionState::kConnected;
  })) << "states " << rec_a.States().size() << " last " << static_cast<int>(rec_a.States().back())
      << " errors " << rec_a.Errors().size() << " " << rec_b.Errors().size() << "\n"
      << answer;
  // Waited for separately, because the wrapper reports kConnected on ICE while the channel also
  // needs the DTLS and SCTP handshakes.
  ASSERT_TRUE(wait([&] { return ch_a->state() == webrtc::DataChannelInterface::kOpen; }));
  EXPECT_TRUE(ch_a->Send(webrtc::DataBuffer("hello from the publisher")));
  ASSERT_TRUE(wait([&] { return log_b.count() == 1; }));
  {
    std::lock_guard<std::mutex> lock(log_b.mu);
    EXPECT_EQ(log_b.messages[0], "hello from the publisher");
  }
  EXPECT_TRUE(rec_a.Errors().empty());
  EXPECT_TRUE(rec_b.Errors().empty());
  EXPECT_EQ(rec_a.States().front(), ConnectionState::kInited);
  unregister.ch->UnregisterObserver();
  unregister.ch = nullptr;
  // Both wrappers are closed and released on their owner thread before it stops, and the factory
  // goes last because it provides the threads that the connections run on.
  owner->Invoke<void>(RTC_FROM_HERE, [&] {
    a->Close();
    b->Close();
    ch_a = nullptr;
    ch_b = nullptr;
    a = nullptr;
    b = nullptr;
  });
  owner->Stop();
  factory = nullptr;
}

}  // namespace
}  // namespace zelk
