#include "sdk/zcore_webrtc/zcore_audio_frame_processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace {

std::vector<std::string>* g_order = nullptr;

// Adds `add` to every sample and notes its turn.
class AddingEffecter : public webrtc::AudioEffecter {
 public:
  explicit AddingEffecter(int16_t add) : add_(add) {}
  void SetWorkerThread(rtc::Thread*) override {}
  void OnMicData(int16_t* data, size_t samples, size_t bytes_per_frame, int rate,
                 size_t channels) override {
    g_order->push_back("effecter");
    EXPECT_EQ(2 * channels, bytes_per_frame);
    EXPECT_EQ(static_cast<size_t>(rate / 100), samples);
    for (size_t i = 0; i < samples * channels; ++i) data[i] += add_;
  }

 private:
  const int16_t add_;
};

class AddingPlayerMgr : public webrtc::MediaPlayerMgr {
 public:
  explicit AddingPlayerMgr(int16_t add) : add_(add) {}
  void SetWorkerThread(rtc::Thread*) override {}
  void OnMicData(int16_t* data, size_t samples, size_t, int, size_t channels) override {
    g_order->push_back("players");
    for (size_t i = 0; i < samples * channels; ++i) data[i] = static_cast<int16_t>(data[i] * add_);
  }

 private:
  const int16_t add_;
};

TEST(ZcoreAudioFrameProcessorTest, EffectsThenPlayersBetweenCallbackAndSink) {
  std::vector<std::string> order;
  g_order = &order;
  ZcoreAudioFrameProcessor processor;
  std::vector<int16_t> seen_by_callback;
  std::vector<int16_t> sent;
  processor.SetAudioFrameCallback([&](const webrtc::AudioFrame& f) {
    order.push_back("callback");
    seen_by_callback.assign(f.data(), f.data() + f.total_samples());
  });
  processor.SetSink([&](std::unique_ptr<webrtc::AudioFrame> f) {
    order.push_back("sink");
    sent.assign(f->data(), f->data() + f->total_samples());
  });
  struct Case {
    bool effecter;
    bool players;
    int16_t out;
  };
  // 10 in; the effects add 5, the players then double.
  const Case cases[] = {{false, false, 10}, {true, false, 15}, {false, true, 20}, {true, true, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.effecter << c.players);
    order.clear();
    processor.SetAudioEffecter(c.effecter ? rtc::scoped_refptr<webrtc::AudioEffecter>(
                                                new rtc::RefCountedObject<AddingEffecter>(5))
                                          : nullptr);
    processor.SetMediaPlayerMgr(c.players ? rtc::scoped_refptr<webrtc::MediaPlayerMgr>(
                                                new rtc::RefCountedObject<AddingPlayerMgr>(2))
                                          : nullptr);
    auto frame = std::make_unique<webrtc::AudioFrame>();
    std::vector<int16_t> in(960, 10);
    frame->UpdateFrame(0, in.data(), 480, 48000, webrtc::AudioFrame::kNormalSpeech,
                       webrtc::AudioFrame::kVadActive, 2);
    processor.Process(std::move(frame));
    std::vector<std::string> want = {"callback"};
    if (c.effecter) want.push_back("effecter");
    if (c.players) want.push_back("players");
    want.push_back("sink");
    EXPECT_EQ(want, order);
    EXPECT_EQ(10, seen_by_callback[100]);  // the plain microphone
    ASSERT_EQ(960u, sent.size());
    EXPECT_EQ(c.out, sent[100]);
  }
  g_order = nullptr;
}

}  // namespace
}  // namespace zelk
