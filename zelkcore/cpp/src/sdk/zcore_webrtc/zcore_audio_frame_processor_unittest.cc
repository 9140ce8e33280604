#include "sdk/zcore_webrtc/zcore_audio_frame_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace {

std::vector<std::string>* g_order = nullptr;

// Hands each call to the test's functions.
class FunctionCallback : public ZELKCoreAudioFrameCallback {
 public:
  std::function<void(ZELKCoreAudioFrame*)> raw;
  std::function<void(ZELKCoreAudioFrame*)> processed;
  void OnCapturedRawAudioFrame(ZELKCoreAudioFrame* f) override {
    if (raw) raw(f);
  }
  void OnLocalProcessedAudioFrame(ZELKCoreAudioFrame* f) override {
    if (processed) processed(f);
  }
  void OnPlayAudioFrame(ZELKCoreAudioFrame*, const char*) override {}
  void OnMixedPlayAudioFrame(ZELKCoreAudioFrame*) override {}
  void OnCustomAudioRenderingFrame(ZELKCoreAudioFrame*) override {}
};

std::unique_ptr<webrtc::AudioFrame> Block(int16_t value, size_t channels = 2) {
  auto frame = std::make_unique<webrtc::AudioFrame>();
  std::vector<int16_t> in(480 * channels, value);
  frame->UpdateFrame(0, in.data(), 480, 48000, webrtc::AudioFrame::kNormalSpeech,
                     webrtc::AudioFrame::kVadActive, channels);
  return frame;
}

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
  std::vector<int16_t> seen_raw;
  std::vector<int16_t> seen_processed;
  std::vector<int16_t> sent;
  FunctionCallback callback;
  callback.raw = [&](ZELKCoreAudioFrame* f) {
    order.push_back("raw");
    EXPECT_EQ(1920u, f->length);  // 10 ms stereo at 48 kHz
    EXPECT_EQ(48000u, f->sample_rate);
    EXPECT_EQ(2u, f->channels);
    const auto* d = reinterpret_cast<const int16_t*>(f->data);
    seen_raw.assign(d, d + f->length / 2);
  };
  callback.processed = [&](ZELKCoreAudioFrame* f) {
    order.push_back("processed");
    const auto* d = reinterpret_cast<const int16_t*>(f->data);
    seen_processed.assign(d, d + f->length / 2);
  };
  processor.SetAudioFrameCallback(&callback);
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
    std::vector<std::string> want = {"raw"};
    if (c.effecter) want.push_back("effecter");
    if (c.players) want.push_back("players");
    want.push_back("processed");
    want.push_back("sink");
    EXPECT_EQ(want, order);
    EXPECT_EQ(10, seen_raw[100]);  // the plain microphone
    ASSERT_EQ(960u, sent.size());
    EXPECT_EQ(c.out, sent[100]);
    EXPECT_EQ(sent, seen_processed);
  }
  g_order = nullptr;
  processor.SetAudioFrameCallback(nullptr);
}

TEST(ZcoreAudioFrameProcessorTest, NothingSetPassesTheBlockUnchanged) {
  ZcoreAudioFrameProcessor processor;
  std::vector<int16_t> sent;
  processor.SetSink([&](std::unique_ptr<webrtc::AudioFrame> f) {
    sent.assign(f->data(), f->data() + f->total_samples());
  });
  processor.Process(Block(1234));
  EXPECT_EQ(std::vector<int16_t>(960, 1234), sent);
  processor.Process(nullptr);  // nothing to pass on
}

// The callback clears itself, or puts another in its place, from inside its
// raw call: no wait on itself, and the processed call of that block goes to
// what is set now.
TEST(ZcoreAudioFrameProcessorTest, CallbackReplacesItselfFromInside) {
  ZcoreAudioFrameProcessor processor;
  int sunk = 0;
  processor.SetSink([&](std::unique_ptr<webrtc::AudioFrame>) { ++sunk; });
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    FunctionCallback first, second;
    int first_raw = 0, first_processed = 0, second_processed = 0;
    first.raw = [&](ZELKCoreAudioFrame*) {
      ++first_raw;
      EXPECT_TRUE(processor.InCallback());
      processor.SetAudioFrameCallback(replace ? &second : nullptr);
    };
    first.processed = [&](ZELKCoreAudioFrame*) { ++first_processed; };
    second.processed = [&](ZELKCoreAudioFrame*) { ++second_processed; };
    processor.SetAudioFrameCallback(&first);
    EXPECT_FALSE(processor.InCallback());
    processor.Process(Block(1));
    processor.Process(Block(1));
    EXPECT_EQ(1, first_raw);
    EXPECT_EQ(0, first_processed);
    EXPECT_EQ(replace ? 2 : 0, second_processed);
    processor.SetAudioFrameCallback(nullptr);
  }
  EXPECT_EQ(4, sunk);
}

// Clearing from another thread while a block is inside the callback waits
// for it; once cleared, no block reaches the callback again.
TEST(ZcoreAudioFrameProcessorTest, ClearedCallbackIsNeverCalledAfterwards) {
  ZcoreAudioFrameProcessor processor;
  std::atomic<int> sunk{0};
  processor.SetSink([&](std::unique_ptr<webrtc::AudioFrame>) { ++sunk; });
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::mutex mu;
    std::condition_variable cv;
    bool inside = false;
    std::atomic<bool> cleared{false};
    std::atomic<int> late_calls{0};
    FunctionCallback callback;
    auto note = [&](ZELKCoreAudioFrame*) {
      if (cleared) ++late_calls;
      {
        std::lock_guard<std::mutex> lock(mu);
        inside = true;
      }
      cv.notify_all();
      std::this_thread::yield();
    };
    callback.raw = note;
    callback.processed = note;
    processor.SetAudioFrameCallback(&callback);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
      for (int i = 0; i < 100000 && !stop; ++i) processor.Process(Block(static_cast<int16_t>(i)));
    });
    {
      std::unique_lock<std::mutex> lock(mu);
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return inside; }));
    }
    processor.SetAudioFrameCallback(nullptr);
    cleared = true;
    const int after = sunk;
    // Blocks keep flowing to the sink, none to the callback.
    while (sunk < after + 50 && audio.joinable()) std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ(0, late_calls);
  }
}

}  // namespace
}  // namespace zelk
