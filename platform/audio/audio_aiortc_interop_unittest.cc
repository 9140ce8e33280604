// Audio between our peer connection (real voice engine, virtual audio
// device) and an independent peer, python3-aiortc, on loopback: Opus both
// ways over DTLS-SRTP. Each side sends its own tone and reports the
// frequency it hears. Real time on both sides: bounded waits, loose checks.
#include <json/json.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/create_peerconnection_factory.h"
#include "api/jsep.h"
#include "gtest/gtest.h"
#include "modules/audio_device/audio_device_impl.h"
#include "pc/peer_connection_test_util.h"
#include "pc/test/child_process.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

constexpr int kRate = 48000;
constexpr double kOurTone = 523.0;
constexpr double kTheirTone = 880.0;

double Frequency(const std::vector<int16_t>& s) {
  size_t crossings = 0;
  for (size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  return crossings / 2.0 / (static_cast<double>(s.size()) / kRate);
}

class AudioAiortcInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    task_queue_factory_ = CreateDefaultTaskQueueFactory();
    renderer_ = new RecordingRenderer(kRate, 1, kRate * 30);
    adm_ = CreateVirtualAudioDeviceModule(task_queue_factory_.get(),
                                          CreateSineCapturer(kRate, 1, kOurTone, 9000),
                                          std::unique_ptr<AudioRenderer>(renderer_));
    factory_ = CreatePeerConnectionFactory(nullptr, nullptr, nullptr, adm_, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr);
    ASSERT_TRUE(factory_);
    PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = {"127.0.0.1"};
    factory_->SetOptions(options);
    PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = SdpSemantics::kUnifiedPlan;
    pc_ = factory_->CreatePeerConnection(config, nullptr, nullptr, &observer_);
    ASSERT_TRUE(pc_);
  }

  void TearDown() override {
    child_.Finish();
    if (pc_) pc_->Close();
    pc_ = nullptr;
    factory_ = nullptr;
    adm_ = nullptr;
  }

  bool ReadUntil(const std::function<bool()>& cond, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (cond()) return true;
      std::string line;
      if (child_.ReadLine(&line, 20)) Record(line);
    }
    return cond();
  }

  void Record(const std::string& line) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value v;
    std::string errors;
    if (reader->parse(line.data(), line.data() + line.size(), &v, &errors) && v.isObject())
      lines_.push_back(v);
  }

  const Json::Value* Find(const std::string& key, const std::string& value) const {
    for (const Json::Value& v : lines_) {
      if (v.get(key, "").asString() == value) return &v;
    }
    return nullptr;
  }

  std::unique_ptr<TaskQueueFactory> task_queue_factory_;
  RecordingRenderer* renderer_ = nullptr;  // owned by the device
  rtc::scoped_refptr<AudioDeviceModule> adm_;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  test::RecordingObserver observer_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_;
  test::ChildProcess child_;
  std::vector<Json::Value> lines_;
};

TEST_F(AudioAiortcInteropTest, OpusToneBothWays) {
  ASSERT_TRUE(child_.Start({"/usr/bin/python3",
                            std::string(ZELK_SOURCE_DIR) + "/platform/audio/test/aiortc_audio_peer.py",
                            std::to_string(kTheirTone)}));
  rtc::scoped_refptr<AudioSourceInterface> source =
      factory_->CreateAudioSource(cricket::AudioOptions());
  ASSERT_TRUE(pc_->AddTrack(factory_->CreateAudioTrack("mic", source.get()), {"stream"}).ok());

  rtc::scoped_refptr<test::CreateObserver> created(new rtc::RefCountedObject<test::CreateObserver>());
  pc_->CreateOffer(created.get(), PeerConnectionInterface::RTCOfferAnswerOptions());
  ASSERT_TRUE(ReadUntil([&] { return created->done(); }, 5000));
  std::unique_ptr<SessionDescriptionInterface> offer = created->TakeDescription();
  ASSERT_TRUE(offer);
  std::string offer_text;
  offer->ToString(&offer_text);
  EXPECT_NE(offer_text.find("opus/48000/2"), std::string::npos);
  rtc::scoped_refptr<test::SetObserver> set_local(new rtc::RefCountedObject<test::SetObserver>());
  pc_->SetLocalDescription(set_local.get(), offer.release());
  ASSERT_TRUE(ReadUntil([&] { return set_local->done(); }, 5000));
  ASSERT_TRUE(set_local->error().ok());

  Json::Value message;
  message["type"] = "offer";
  message["sdp"] = offer_text;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  ASSERT_TRUE(child_.WriteLine(Json::writeString(writer, message)));
  ASSERT_TRUE(ReadUntil([&] { return Find("type", "answer") != nullptr; }, 20000));
  SdpParseError error;
  std::unique_ptr<SessionDescriptionInterface> answer =
      CreateSessionDescription(SdpType::kAnswer, (*Find("type", "answer"))["sdp"].asString(), &error);
  ASSERT_TRUE(answer) << error.description << " in " << error.line;
  rtc::scoped_refptr<test::SetObserver> set_remote(new rtc::RefCountedObject<test::SetObserver>());
  pc_->SetRemoteDescription(set_remote.get(), answer.release());
  ASSERT_TRUE(ReadUntil([&] { return set_remote->done(); }, 5000));
  ASSERT_TRUE(set_remote->error().ok()) << set_remote->error().message();

  // They hear our tone.
  ASSERT_TRUE(ReadUntil([&] { return Find("event", "audio") != nullptr; }, 30000))
      << "aiortc heard no audio";
  const Json::Value& heard = *Find("event", "audio");
  EXPECT_NEAR(heard["frequency"].asDouble(), kOurTone, 40);
  EXPECT_GT(heard["rms"].asDouble(), 9000 / std::sqrt(2.0) * 0.2);

  // We hear theirs.
  std::vector<int16_t> played;
  ReadUntil(
      [&] {
        const std::vector<int16_t> s = renderer_->samples();
        size_t first = 0;
        while (first < s.size() && std::abs(int{s[first]}) < 500) ++first;
        if (first >= s.size() || s.size() - first < static_cast<size_t>(2 * kRate)) return false;
        played.assign(s.end() - kRate, s.end());
        return true;
      },
      20000);
  ASSERT_FALSE(played.empty()) << "no audio from aiortc came out";
  EXPECT_NEAR(Frequency(played), kTheirTone, 50);
}

}  // namespace
}  // namespace webrtc
