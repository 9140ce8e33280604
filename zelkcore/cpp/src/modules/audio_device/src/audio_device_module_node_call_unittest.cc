// A call over the node module: what the test writes into the device is
// sent by one of our peer connections and comes back, through the other,
// out of the device's playout into a test sink. Real time over loopback:
// the writer paces itself and every wait is bounded.
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "api/call/call_factory_interface.h"
#include "api/task_queue/task_queue_factory.h"
#include "gtest/gtest.h"
#include "media/engine/media_engine.h"
#include "media/engine/webrtc_voice_engine.h"
#include "modules/audio_device/src/audio_device_module_node.h"
#include "pc/test/media_peer_pair.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace {

constexpr int kRate = 48000;

class CollectingSink : public NodeOutPlaySink {
 public:
  void OnPlayoutData(const void* data, size_t size, size_t channels, uint32_t rate) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (channels != 1 || rate != kRate) return;
    const int16_t* s = static_cast<const int16_t*>(data);
    samples_.insert(samples_.end(), s, s + size / 2);
  }
  std::vector<int16_t> samples() {
    std::lock_guard<std::mutex> lock(mu_);
    return samples_;
  }

 private:
  std::mutex mu_;
  std::vector<int16_t> samples_;
};

double Frequency(const std::vector<int16_t>& s) {
  size_t crossings = 0;
  for (size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  return crossings / 2.0 / (static_cast<double>(s.size()) / kRate);
}

TEST(AudioDeviceModuleNodeCallTest, WrittenToneIsSentAndPlayedIntoTheSink) {
  auto task_queue_factory = webrtc::CreateDefaultTaskQueueFactory();
  auto adm = AudioDeviceModuleNode::Create(task_queue_factory.get());
  cricket::MediaEngineDependencies deps;
  deps.task_queue_factory = task_queue_factory.get();
  deps.adm = adm;
  auto engine = cricket::CreateMediaEngine(std::move(deps));
  ASSERT_TRUE(engine->Init());
  ASSERT_TRUE(adm->Initialized());
  ASSERT_EQ(0, adm->SetMicFormat(1, kRate));
  ASSERT_EQ(0, adm->SetOutFormat(1, kRate));
  CollectingSink sink;
  ASSERT_TRUE(adm->AddNodeOutPlaySink(&sink));
  // One device for both sides: no echo canceller to eat the tone.
  cricket::AudioOptions plain;
  plain.echo_cancellation = false;
  plain.noise_suppression = false;
  plain.auto_gain_control = false;
  static_cast<cricket::WebRtcVoiceEngine*>(engine->voice())->ApplyOptions(plain);
  auto calls = webrtc::CreateCallFactory();
  webrtc::test::MediaPeerPair::Options options;
  options.video = false;
  options.media_engine = engine.get();
  options.call_factory = calls.get();
  options.task_queue_factory = task_queue_factory.get();
  auto pair = std::make_unique<webrtc::test::MediaPeerPair>(options);
  ASSERT_TRUE(pair->Connect());
  auto voice = [&](webrtc::PeerConnection* pc, webrtc::PeerConnectionInterface* proxy) {
    return static_cast<cricket::WebRtcVoiceMediaChannel*>(pc->media_channel_for_testing(
        webrtc::test::MediaPeerPair::MidOf(proxy, cricket::MEDIA_TYPE_AUDIO)));
  };
  cricket::WebRtcVoiceMediaChannel* callee = voice(pair->callee(), pair->callee_proxy());
  ASSERT_NE(callee, nullptr);
  // The callee sends silence, so the playout holds one copy of the tone.
  pair->worker_thread()->Invoke<void>(RTC_FROM_HERE, [&] {
    cricket::VoiceMediaInfo info;
    callee->GetStats(&info);
    for (const auto& sender : info.senders) callee->SetAudioSend(sender.ssrc, false, nullptr);
  });

  std::atomic<bool> writing{true};
  std::thread writer([&] {
    std::vector<int16_t> block(480);
    int64_t n = 0;
    // At most 20 s of audio, 10 ms each 10 ms.
    for (int b = 0; b < 2000 && writing; ++b) {
      for (auto& v : block) v = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 440.0 * n++ / kRate));
      adm->Write(block.data(), block.size() * 2, rtc::TimeMillis());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::vector<int16_t> played;
  webrtc::test::WaitUntil(
      [&] {
        const std::vector<int16_t> s = sink.samples();
        size_t first = 0;
        while (first < s.size() && std::abs(int{s[first]}) < 500) ++first;
        if (first >= s.size() || s.size() - first < static_cast<size_t>(kRate) * 3 / 2) return false;
        played.assign(s.end() - kRate, s.end());
        return true;
      },
      15000);
  writing = false;
  writer.join();
  ASSERT_FALSE(played.empty()) << "the written tone never came out";
  EXPECT_NEAR(440, Frequency(played), 30);
  double sum = 0;
  for (int16_t v : played) sum += static_cast<double>(v) * v;
  EXPECT_GT(std::sqrt(sum / played.size()), 9000 / std::sqrt(2.0) * 0.2);
  adm->RemoveNodeOutPlaySink(&sink);
  pair.reset();
  calls.reset();
  engine.reset();
}

}  // namespace
}  // namespace zelk
