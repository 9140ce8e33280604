// Audio between our engine and an independent one (python3-aiortc) over
// loopback: we offer Opus, the other peer decodes it and sends it back, so
// SRTP, RTP and Opus are checked against another implementation both ways.
// Real time; every wait is bounded.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/create_peerconnection_factory.h"
#include "pc/media_stream.h"
#include "pc/peer_connection.h"
#include "pc/peer_connection_proxy.h"
#include "pc/peer_connection_test_util.h"
#include "pc/test/aiortc_peer_process.h"
#include "pc/test/legacy_stats.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

using PCState = PeerConnectionInterface::PeerConnectionState;

class AiortcMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(ZELK_HAVE_CALL) || !defined(ZELK_HAVE_VOICE_ENGINE)
    GTEST_SKIP() << "This build has no Call or no voice engine";
#endif
    factory_ = CreatePeerConnectionFactory(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr);
    ASSERT_TRUE(factory_);
    pc_ = test::AiortcPeerProcess::CreateLoopbackPeerConnection(factory_.get(), &obs_);
    ASSERT_TRUE(pc_);
  }

  void TearDown() override {
    peer_.Stop();
    if (pc_) pc_->Close();
    pc_ = nullptr;
    factory_ = nullptr;
  }

  // The frames of `kind` the other peer has decoded, by its last count.
  int Frames(const std::string& kind) const {
    const std::vector<Json::Value>& messages = peer_.messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
      if (it->get("event", "").asString() == "frames" && (*it)["kind"].asString() == kind)
        return (*it)["count"].asInt();
    }
    return 0;
  }

  int64_t AudioRecv(const char* name) { return test::SsrcValue(pc_.get(), "audio", "recv", name); }
  void OpusBothWays();

  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  test::RecordingObserver obs_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_;
  test::AiortcPeerProcess peer_;
};

// Our microphone to the echoing peer and back: they decode what we send, and we
// get their packets back through SRTP.
void AiortcMediaTest::OpusBothWays() {
  ASSERT_TRUE(peer_.Start("platform/pc/test/aiortc_media_echo.py"));
  ASSERT_TRUE(pc_->AddTrack(CreateAudioTrack("mic", nullptr), {"s"}).ok());
  // The candidates are in the description we set.
  ASSERT_TRUE(peer_.OfferAndAcceptAnswer(pc_.get(), nullptr, /*with_candidates=*/true));
  ASSERT_TRUE(peer_.WaitUntil([&] { return obs_.last_pc() == PCState::kConnected; }));
  EXPECT_TRUE(peer_.WaitUntil([&] { return Frames("audio") >= 50; }));
  EXPECT_TRUE(peer_.WaitUntil([&] { return AudioRecv(StatsValueName::kPacketsReceived) > 20; }));
}

TEST_F(AiortcMediaTest, OpusCrossesBothWays) { OpusBothWays(); }

// The factory's test setting puts a seeded lossy link under every new
// connection's SRTP: the share asked for is lost, and the rest still
// crosses to another implementation.
TEST_F(AiortcMediaTest, FactoryLinkSimulatorLosesTheShareAskedFor) {
  pc_->Close();
  PeerConnectionFactoryInterface::Options options;
  options.network_allow_list = {"127.0.0.1"};
  options.link_loss_percent_for_testing = 20;
  options.link_seed_for_testing = 7;
  factory_->SetOptions(options);
  PeerConnectionInterface::RTCConfiguration config;
  config.sdp_semantics = SdpSemantics::kUnifiedPlan;
  pc_ = factory_->CreatePeerConnection(config, nullptr, nullptr, &obs_);
  ASSERT_TRUE(pc_);
  auto* inner =
      static_cast<PeerConnection*>(static_cast<PeerConnectionProxy*>(pc_.get())->internal());
  OpusBothWays();
  if (HasFatalFailure()) return;
  const SrtpTransport::LinkStats out = inner->link_stats(true);
  const SrtpTransport::LinkStats in = inner->link_stats(false);
  ASSERT_GT(out.sent, 50u);
  EXPECT_NEAR(100.0 * out.lost / out.sent, 20.0, 10.0);
  ASSERT_GT(in.sent, 20u);
  EXPECT_GT(in.lost, 0u);
}

}  // namespace
}  // namespace webrtc
