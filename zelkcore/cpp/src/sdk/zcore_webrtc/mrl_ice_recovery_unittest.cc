// Both peer wrappers across a real stall: a data-channel peer offers, a
// media peer answers, and the link under one side's ICE drops every
// datagram for a while. ICE goes through its own states on real sockets;
// the fake clock carries the stall and the wrappers' timers.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pc/peer_connection.h"
#include "pc/peer_connection_proxy.h"
#include "pc/peer_connection_test_util.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/fake_clock_wait.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/zcore_webrtc/mrl_dc_peer_connection.h"
#include "sdk/zcore_webrtc/mrl_peer_connection.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

namespace zelk {
namespace {

using S = ConnectionState;

// The states one wrapper signalled, kept for the test thread.
class StateLog : public sigslot::has_slots<> {
 public:
  void OnState(const std::string&, ConnectionState state, const std::string&) {
    std::lock_guard<std::mutex> lock(mu_);
    states_.push_back(state);
  }
  void OnSdp(const std::string&, const std::string& sdp) {
    std::lock_guard<std::mutex> lock(mu_);
    sdps_.push_back(sdp);
  }
  void OnError(const std::string&, const std::string& error) {
    std::lock_guard<std::mutex> lock(mu_);
    errors_.push_back(error);
  }
  std::vector<S> states() {
    std::lock_guard<std::mutex> lock(mu_);
    return states_;
  }
  S last() {
    std::lock_guard<std::mutex> lock(mu_);
    return states_.empty() ? S::kClosed : states_.back();
  }
  std::vector<std::string> sdps() {
    std::lock_guard<std::mutex> lock(mu_);
    return sdps_;
  }
  std::vector<std::string> errors() {
    std::lock_guard<std::mutex> lock(mu_);
    return errors_;
  }

 private:
  std::mutex mu_;
  std::vector<S> states_;
  std::vector<std::string> sdps_;
  std::vector<std::string> errors_;
};

class ReportLines : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string&) override {}
  void OnLogMessage(const std::string& message, rtc::LoggingSeverity, uint32_t, uint32_t,
                    bool report) override {
    if (!report) return;
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back(message);
  }
  size_t Count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    size_t n = 0;
    for (const std::string& l : lines_) n += l.find(text) != std::string::npos;
    return n;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

rtc::scoped_refptr<MrlMediaConfig> MakeConfig() {
  rtc::scoped_refptr<MrlMediaConfig> config(new rtc::RefCountedObject<MrlMediaConfig>());
  config->audio_codec = "opus";
  config->video_codec = "H264";
  return config;
}

webrtc::BuiltInNetworkBehaviorConfig Loss(int percent) {
  webrtc::BuiltInNetworkBehaviorConfig config;
  config.loss_percent = percent;
  return config;
}

class MrlIceRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signaling_ = rtc::Thread::Create();
    network_ = rtc::Thread::CreateWithSocketServer();
    worker_ = rtc::Thread::Create();
    owner_ = rtc::Thread::Create();
    owner_->SetName("zelkcore_thread", nullptr);
    ASSERT_TRUE(signaling_->Start() && network_->Start() && worker_->Start() && owner_->Start());
    OnOwner([&] {
      dc_ = MrlDataChannelPeerConnection::Create("dc-1", true);
      dc_->SignalPeerConnectionChanged.connect(&dc_log_, &StateLog::OnState);
      dc_->SignalPeerSdpCreated.connect(&dc_log_, &StateLog::OnSdp);
      dc_->SignalPeerError.connect(&dc_log_, &StateLog::OnError);
      media_ = MrlPeerConnection::Create("sub-1", MakeConfig(), true, false, false);
      media_->SignalPeerConnectionChanged.connect(&media_log_, &StateLog::OnState);
      media_->SignalPeerSdpCreated.connect(&media_log_, &StateLog::OnSdp);
      media_->SignalPeerError.connect(&media_log_, &StateLog::OnError);
    });
    auto config = ZcoreGlobalRtcResource::CreateRTCConfiguration(true);
    dc_impl_ = MakePlatformConnection(config, dc_.get());
    media_impl_ = MakePlatformConnection(config, media_.get());
    OnOwner([&] {
      dc_->SetPeerConnection(Proxy(dc_impl_));
      media_->Init(Proxy(media_impl_), nullptr, webrtc::CustomEncodedDataDependencies(),
                   config.sdp_semantics);
      webrtc::DataChannelInit init;
      init.negotiated = true;
      init.id = 1;
      dc_channel_ = dc_->CreateDataChannel("dc-1_DTS", &init);
      media_channel_ = media_->CreateDataChannel("dc-1_DTS", &init);
    });
    ASSERT_TRUE(dc_channel_ && media_channel_);
    media_channel_->RegisterObserver(&received_);
  }

  void TearDown() override {
    media_channel_->UnregisterObserver();
    OnOwner([&] {
      dc_->Close();
      media_->Close();
      dc_channel_ = nullptr;
      media_channel_ = nullptr;
      dc_ = nullptr;
      media_ = nullptr;
    });
    owner_->Stop();
    signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
      dc_impl_ = nullptr;
      media_impl_ = nullptr;
    });
    signaling_->Stop();
    worker_->Stop();
    network_->Stop();
  }

  // Made here rather than by the factory, so that the test reaches the link
  // under its ICE; the wrapper gets the same proxy the factory would give.
  rtc::scoped_refptr<webrtc::PeerConnection> MakePlatformConnection(
      const webrtc::PeerConnectionInterface::RTCConfiguration& config,
      webrtc::PeerConnectionObserver* observer) {
    cricket::NetworkAllowList allow;
    allow.entries = {"127.0.0.1"};
    return signaling_->Invoke<rtc::scoped_refptr<webrtc::PeerConnection>>(RTC_FROM_HERE, [&] {
      return rtc::scoped_refptr<webrtc::PeerConnection>(
          new rtc::RefCountedObject<webrtc::PeerConnection>(
              signaling_.get(), network_.get(), worker_.get(), config, allow, observer));
    });
  }
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> Proxy(
      rtc::scoped_refptr<webrtc::PeerConnection> pc) {
    return rtc::scoped_refptr<webrtc::PeerConnectionInterface>(
        new rtc::RefCountedObject<webrtc::PeerConnectionProxy>(
            signaling_.get(), rtc::scoped_refptr<webrtc::PeerConnectionInterface>(pc.get())));
  }

  template <class F>
  void OnOwner(F&& f) {
    owner_->Invoke<void>(RTC_FROM_HERE, std::forward<F>(f));
  }
  template <class Cond>
  bool WaitFor(Cond&& cond, int max_ms = 10000) {
    return rtc::WaitWithFakeClock(clock_, std::forward<Cond>(cond), max_ms);
  }
  // Fake time passes as in WaitFor, with nothing to wait for.
  void Pass(int ms) {
    WaitFor([] { return false; }, ms - 10);
  }

  // Offer from the data-channel peer, answer (with its candidates) from the
  // media peer; both wrappers Connected and the channel open.
  void Connect() {
    OnOwner([&] { dc_->CreateOffer(webrtc::PeerConnectionInterface::RTCOfferAnswerOptions()); });
    ASSERT_TRUE(WaitFor([&] { return !dc_log_.sdps().empty(); }));
    const std::string offer = dc_log_.sdps()[0];
    OnOwner([&] {
      media_->ProcessSdpDescription(offer);
      media_->peer_connection()->CreateAnswer(
          media_.get(), webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
    });
    std::string answer;
    ASSERT_TRUE(WaitFor([&] {
      OnOwner([&] {
        const auto* desc = media_->peer_connection()->local_description();
        if (desc) desc->ToString(&answer);
      });
      return answer.find("a=candidate:") != std::string::npos;
    }));
    OnOwner([&] { dc_->ProcessSdpDescription(answer); });
    ASSERT_TRUE(WaitFor([&] {
      return dc_log_.last() == S::kConnected && media_log_.last() == S::kConnected &&
             dc_channel_->state() == webrtc::DataChannelInterface::kOpen &&
             media_impl_->peer_connection_state() ==
                 webrtc::PeerConnectionInterface::PeerConnectionState::kConnected;
    })) << "dc " << static_cast<int>(dc_log_.last()) << " media "
        << static_cast<int>(media_log_.last());
  }

  // Every datagram under the media peer's ICE, both ways, is lost for
  // `ms` of fake time; then the link is clean again.
  void Stall(int ms) {
    media_impl_->InsertLinkSimulatorUnderIce(Loss(100), /*seed=*/7);
    const size_t lost_before = media_impl_->link_under_ice_stats(true).lost;
    Pass(ms);
    EXPECT_GT(media_impl_->link_under_ice_stats(true).lost, lost_before);
    media_impl_->InsertLinkSimulatorUnderIce(Loss(0), /*seed=*/7);
  }

  // The channel still carries text, so nothing was negotiated again.
  void ExpectTextCrosses(const std::string& text) {
    ASSERT_TRUE(dc_channel_->Send(webrtc::DataBuffer(text)));
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> lock(received_.mu);
      return !received_.messages.empty() && received_.messages.back() == text;
    }, 20000));
  }

  rtc::ScopedFakeClock clock_;
  std::unique_ptr<rtc::Thread> signaling_, network_, worker_, owner_;
  rtc::scoped_refptr<webrtc::PeerConnection> dc_impl_, media_impl_;
  rtc::scoped_refptr<MrlDataChannelPeerConnection> dc_;
  rtc::scoped_refptr<MrlPeerConnection> media_;
  rtc::scoped_refptr<webrtc::DataChannelInterface> dc_channel_, media_channel_;
  webrtc::test::MessageLog received_;
  StateLog dc_log_, media_log_;
};

// A link installed before negotiation carries the checks, DTLS and SCTP of
// the whole connection (it sits under ICE).
TEST_F(MrlIceRecoveryTest, LinkUnderIceCarriesTheWholeConnection) {
  media_impl_->InsertLinkSimulatorUnderIce(Loss(0), /*seed=*/3);
  Connect();
  ExpectTextCrosses("through the link");
  for (bool outgoing : {true, false}) {
    webrtc::SrtpTransport::LinkStats s = media_impl_->link_under_ice_stats(outgoing);
    EXPECT_GT(s.sent, 10u);
    EXPECT_EQ(0u, s.lost);
  }
  EXPECT_EQ(0u, dc_impl_->link_under_ice_stats(true).sent);  // none on the other side
}

// Shorter than the wrappers' 5 s: ICE goes Disconnected (nothing heard for
// 2.5 s) and back on the same pair; both wrappers follow it back to
// Connected and the media peer's disconnect timer never fires.
TEST_F(MrlIceRecoveryTest, StallOfThreeAndAHalfSecondsRecoversBothWrappers) {
  Connect();
  Stall(3500);
  EXPECT_EQ(S::kDisconnected, dc_log_.last());
  EXPECT_EQ(S::kDisconnected, media_log_.last());
  ASSERT_TRUE(WaitFor([&] {
    return dc_log_.last() == S::kConnected && media_log_.last() == S::kConnected;
  }, 3000));
  Pass(6000);
  EXPECT_EQ((std::vector<S>{S::kInited, S::kConnecting, S::kConnected, S::kDisconnected,
                            S::kConnected}),
            dc_log_.states());
  EXPECT_EQ((std::vector<S>{S::kInited, S::kConnecting, S::kConnected, S::kDisconnected,
                             S::kConnected}),
            media_log_.states());
  ExpectTextCrosses("after the stall");
  EXPECT_TRUE(dc_log_.errors().empty());
  EXPECT_TRUE(media_log_.errors().empty());
}

// Longer than the wrappers' 5 s: the media peer gives up (Failed, once, by
// its timer, while ICE is still disconnected) and its owner would start
// again; the data-channel peer has no timer and waits for ICE, which comes
// back on its own because 12 s is short of ICE's write time-out.
TEST_F(MrlIceRecoveryTest, StallOfTwelveSecondsFailsTheMediaPeer) {
  Connect();
  ReportLines reports;
  rtc::LogMessage::AddLogToStream(&reports, rtc::LS_NONE);
  Stall(12000);
  rtc::LogMessage::RemoveLogToStream(&reports);
  EXPECT_EQ((std::vector<S>{S::kInited, S::kConnecting, S::kConnected, S::kDisconnected,
                             S::kFailed}),
            media_log_.states());
  EXPECT_EQ(1u, reports.Count("disconnect timeout, go Failed active, id: sub-1"));
  EXPECT_EQ(S::kDisconnected, dc_log_.last());
  ASSERT_TRUE(WaitFor([&] { return dc_log_.last() == S::kConnected; }, 3000));
  EXPECT_EQ((std::vector<S>{S::kInited, S::kConnecting, S::kConnected, S::kDisconnected,
                            S::kConnected}),
            dc_log_.states());
}

}  // namespace
}  // namespace zelk
