// Audio between our engine and an independent one (python3-aiortc) over
// loopback: we offer Opus, the other peer decodes it and sends it back, so
// SRTP, RTP and Opus are checked against another implementation both ways.
// Real time; every wait is bounded.

#include <json/json.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "api/create_peerconnection_factory.h"
#include "pc/media_stream.h"
#include "pc/peer_connection_test_util.h"
#include "pc/test/child_process.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

using PCState = PeerConnectionInterface::PeerConnectionState;

class StatsCollector : public StatsObserver {
 public:
  void OnComplete(const StatsReports& reports) override {
    std::lock_guard<std::mutex> lock(mu);
    got.clear();
    for (const StatsReport* r : reports) got.push_back(*r);
    done = true;
  }
  std::mutex mu;
  bool done = false;
  std::vector<StatsReport> got;
};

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
    PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = {"127.0.0.1"};
    factory_->SetOptions(options);
    PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = SdpSemantics::kUnifiedPlan;
    pc_ = factory_->CreatePeerConnection(config, nullptr, nullptr, &obs_);
    ASSERT_TRUE(pc_);
  }

  void TearDown() override {
    child_.Finish();
    if (pc_) pc_->Close();
    pc_ = nullptr;
    factory_ = nullptr;
  }

  // Reads what the other peer printed until `cond` holds or `ms` pass.
  bool WaitUntil(std::function<bool()> cond, int ms = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (cond()) return true;
      std::string line;
      if (child_.ReadLine(&line, 20)) Record(line);
    }
    return cond();
  }

  void Record(const std::string& line) {
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    Json::Value v;
    std::string errs;
    if (!reader->parse(line.data(), line.data() + line.size(), &v, &errs) || !v.isObject()) return;
    if (v.get("type", "").asString() == "answer") answer_ = v["sdp"].asString();
    if (v.get("event", "").asString() == "frames") frames_[v["kind"].asString()] = v["count"].asInt();
  }

  int64_t AudioRecv(const char* name) {
    rtc::scoped_refptr<StatsCollector> stats(new rtc::RefCountedObject<StatsCollector>());
    if (!pc_->GetStats(stats.get(), nullptr, PeerConnectionInterface::kStatsOutputLevelStandard)) {
      return -1;
    }
    if (!WaitUntil([&] {
          std::lock_guard<std::mutex> lock(stats->mu);
          return stats->done;
        }, 3000)) {
      return -1;
    }
    std::lock_guard<std::mutex> lock(stats->mu);
    for (const StatsReport& r : stats->got) {
      const std::string* media = r.FindValue(StatsValueName::kMediaType);
      const std::string* v = r.FindValue(name);
      if (r.type == StatsReport::kStatsReportTypeSsrc && media && *media == "audio" && v &&
          r.id.find("recv") != std::string::npos) {
        return std::stoll(*v);
      }
    }
    return -1;
  }

  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  test::RecordingObserver obs_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_;
  test::ChildProcess child_;
  std::string answer_;
  std::map<std::string, int> frames_;
};

TEST_F(AiortcMediaTest, OpusCrossesBothWays) {
  ASSERT_TRUE(child_.Start({"/usr/bin/python3",
                            std::string(ZELK_SOURCE_DIR) + "/platform/pc/test/aiortc_media_echo.py"}));
  ASSERT_TRUE(pc_->AddTrack(CreateAudioTrack("mic", nullptr), {"s"}).ok());
  rtc::scoped_refptr<test::CreateObserver> created(new rtc::RefCountedObject<test::CreateObserver>());
  pc_->CreateOffer(created.get(), PeerConnectionInterface::RTCOfferAnswerOptions());
  ASSERT_TRUE(WaitUntil([&] { return created->done(); }, 5000));
  std::unique_ptr<SessionDescriptionInterface> offer = created->TakeDescription();
  ASSERT_TRUE(offer);
  std::string offer_text;
  offer->ToString(&offer_text);
  rtc::scoped_refptr<test::SetObserver> set(new rtc::RefCountedObject<test::SetObserver>());
  pc_->SetLocalDescription(set.get(), offer.release());
  ASSERT_TRUE(WaitUntil([&] { return set->done(); }, 5000));
  ASSERT_TRUE(set->error().ok()) << set->error().message();
  // The candidates are in the description we set.
  pc_->local_description()->ToString(&offer_text);
  Json::Value v;
  v["type"] = "offer";
  v["sdp"] = offer_text;
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  ASSERT_TRUE(child_.WriteLine(Json::writeString(w, v)));
  ASSERT_TRUE(WaitUntil([&] { return !answer_.empty(); }));
  SdpParseError err;
  auto answer = CreateSessionDescription(SdpType::kAnswer, answer_, &err);
  ASSERT_TRUE(answer) << err.description << " in " << err.line;
  rtc::scoped_refptr<test::SetObserver> set2(new rtc::RefCountedObject<test::SetObserver>());
  pc_->SetRemoteDescription(set2.get(), answer.release());
  ASSERT_TRUE(WaitUntil([&] { return set2->done(); }, 5000));
  ASSERT_TRUE(set2->error().ok()) << set2->error().message();
  ASSERT_TRUE(WaitUntil([&] { return obs_.last_pc() == PCState::kConnected; }));
  // They decode what we send ...
  EXPECT_TRUE(WaitUntil([&] { return frames_["audio"] >= 50; }));
  // ... and we get their packets back through SRTP.
  EXPECT_TRUE(WaitUntil([&] { return AudioRecv(StatsValueName::kPacketsReceived) > 20; }));
}

}  // namespace
}  // namespace webrtc
