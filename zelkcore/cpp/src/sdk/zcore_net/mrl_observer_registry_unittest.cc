#include "sdk/zcore_net/mrl_observer_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "api/media_frame_observers.h"
#include "api/task_queue/task_queue_factory.h"
#include "video/video_stream_encoder.h"

namespace zelk {
namespace {

using webrtc::ExternalEncodedAudioFrame;
using webrtc::ExternalEncodedVideoFrame;

// A sink that counts its calls and may run an action inside each.
class CountingSink : public webrtc::ExternalVideoEncodedDataSink {
 public:
  void OnExternalVideoEncodedData(const ExternalEncodedVideoFrame&) override {
    ++calls;
    if (during_call) during_call();
  }
  std::atomic<int> calls{0};
  std::function<void()> during_call;
};

void DeliverOne(MrlVideoObserverRegistry* registry) {
  ExternalEncodedVideoFrame frame;
  registry->ForEach([&](webrtc::ExternalVideoEncodedDataSink* sink) {
    sink->OnExternalVideoEncodedData(frame);
  });
}

// Runs `fn` on a thread of its own and gives it 10 s: a registry that calls
// its sinks under its mutex deadlocks when a sink removes itself, and a
// deadlocked test cannot be unwound, so it ends the program with a message.
void RunBounded(const char* what, std::function<void()> fn) {
  std::packaged_task<void()> task(std::move(fn));
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return within 10 s (deadlock)\n", what);
    std::_Exit(1);
  }
  runner.join();
}

TEST(MrlObserverRegistryTest, AddAndRemoveKeepOneOrderedEntryPerSink) {
  CountingSink a, b, c;
  // '+' adds, '-' removes.
  struct Step {
    char op;
    CountingSink* sink;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<CountingSink*> want;
  } const cases[] = {
      {"same sink twice keeps one entry", {{'+', &a}, {'+', &a}}, {&a}},
      {"removing an unregistered sink changes nothing", {{'+', &a}, {'+', &b}, {'-', &c}}, {&a, &b}},
      {"removing the middle of three keeps the order",
       {{'+', &a}, {'+', &b}, {'+', &c}, {'-', &b}},
       {&a, &c}},
      {"removing the first of three", {{'+', &a}, {'+', &b}, {'+', &c}, {'-', &a}}, {&b, &c}},
      {"a sink added again goes to the end", {{'+', &a}, {'+', &b}, {'-', &a}, {'+', &a}}, {&b, &a}},
      {"removing all", {{'+', &a}, {'+', &b}, {'-', &b}, {'-', &a}}, {}},
  };
  for (const Case& test : cases) {
    auto registry = MrlVideoObserverRegistry::Create();
    for (const Step& step : test.steps) {
      if (step.op == '+')
        registry->AddSink(step.sink);
      else
        registry->RemoveSink(step.sink);
    }
    const std::vector<webrtc::ExternalVideoEncodedDataSink*> want(test.want.begin(),
                                                                  test.want.end());
    EXPECT_EQ(want, registry->Sinks()) << test.name;
  }
}

TEST(MrlObserverRegistryTest, ASinkMayRemoveItselfDuringItsCall) {
  auto registry = MrlVideoObserverRegistry::Create();
  CountingSink first, leaver, last;
  leaver.during_call = [&] { registry->RemoveSink(&leaver); };
  registry->AddSink(&first);
  registry->AddSink(&leaver);
  registry->AddSink(&last);
  RunBounded("a delivery whose sink removes itself", [&] { DeliverOne(registry.get()); });
  RunBounded("the next delivery", [&] { DeliverOne(registry.get()); });
  EXPECT_EQ(2, first.calls);
  EXPECT_EQ(1, leaver.calls);
  EXPECT_EQ(2, last.calls);
}

TEST(MrlObserverRegistryTest, ChangesDuringARoundTakeEffectAtOnceForRemovalNextRoundForAdding) {
  auto registry = MrlVideoObserverRegistry::Create();
  CountingSink remover, removed, added;
  remover.during_call = [&] {
    registry->RemoveSink(&removed);
    registry->AddSink(&added);
  };
  registry->AddSink(&remover);
  registry->AddSink(&removed);
  RunBounded("a delivery that changes the registry", [&] { DeliverOne(registry.get()); });
  EXPECT_EQ(0, removed.calls);
  EXPECT_EQ(0, added.calls);
  DeliverOne(registry.get());
  EXPECT_EQ(1, added.calls);
}

TEST(MrlObserverRegistryTest, RemovalFromAnotherThreadWaitsForTheCallInFlight) {
  auto registry = MrlVideoObserverRegistry::Create();
  CountingSink sink;
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  sink.during_call = [&] {
    entered.set_value();
    released.wait();
  };
  registry->AddSink(&sink);
  std::thread deliverer([&] { DeliverOne(registry.get()); });
  entered.get_future().wait();

  std::atomic<bool> removed{false};
  std::thread remover([&] {
    registry->RemoveSink(&sink);
    removed = true;
  });
  // The entry goes at once; RemoveSink then waits for the call to end.
  for (int i = 0; i < 1000 && !registry->Sinks().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(registry->Sinks().empty());
  EXPECT_FALSE(removed);
  release.set_value();
  remover.join();
  deliverer.join();
  EXPECT_TRUE(removed);
  EXPECT_EQ(1, sink.calls);
}

// The platform's own sink: the video stream encoder adds itself to its
// source when made and removes itself when stopped, and is deleted right
// after. Deliveries racing its end must never reach a deleted encoder
// (AddressSanitizer watches).
TEST(MrlObserverRegistryTest, ThePlatformsEncoderComesAndGoesWhileFramesAreDelivered) {
  auto registry = MrlVideoObserverRegistry::Create();
  std::unique_ptr<webrtc::TaskQueueFactory> queues = webrtc::CreateDefaultTaskQueueFactory();
  const uint8_t bytes[] = {0, 0, 0, 1, 0x65, 1, 2, 3};
  ExternalEncodedVideoFrame frame;
  frame.data = bytes;
  frame.size = sizeof(bytes);

  {
    auto encoder = webrtc::CreateVideoStreamEncoder(queues.get(), {}, 0, registry.get());
    ASSERT_EQ(1u, registry->Sinks().size());
    registry->ForEach([&](webrtc::ExternalVideoEncodedDataSink* sink) {
      sink->OnExternalVideoEncodedData(frame);
    });
    EXPECT_EQ(1u, encoder->GetStats().external_frames_received);
    encoder->Stop();
    EXPECT_TRUE(registry->Sinks().empty());
  }

  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread deliverer([&] {
    // Bounded in time and count: the encoders below come and go meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop && rounds < 2000000 && std::chrono::steady_clock::now() < deadline) {
      registry->ForEach([&](webrtc::ExternalVideoEncodedDataSink* sink) {
        sink->OnExternalVideoEncodedData(frame);
      });
      ++rounds;
    }
  });
  for (int i = 0; i < 30; ++i) {
    auto encoder = webrtc::CreateVideoStreamEncoder(queues.get(), {}, 0, registry.get());
    encoder->Stop();
    encoder.reset();
  }
  stop = true;
  deliverer.join();
  EXPECT_TRUE(registry->Sinks().empty());
  EXPECT_GT(rounds, 0);
}

class AudioSink : public webrtc::ExternalAudioEncodedDataSink {
 public:
  void OnExternalAudioEncodedData(const ExternalEncodedAudioFrame& frame) override {
    sizes.push_back(frame.size);
  }
  std::vector<size_t> sizes;
};

// The platform finds the source by casting the hook it was handed.
TEST(MrlObserverRegistryTest, TheAudioRegistryIsFoundThroughTheHooksItIsHandedIn) {
  auto registry = MrlAudioObserverRegistry::Create();
  webrtc::CustomEncodedDataDependencies hooks;
  hooks.audio_send = registry;
  auto* source = dynamic_cast<webrtc::ExternalAudioEncodedDataSource*>(hooks.audio_send.get());
  ASSERT_NE(nullptr, source);
  EXPECT_EQ(nullptr, dynamic_cast<webrtc::ExternalVideoEncodedDataSource*>(hooks.audio_send.get()));
  AudioSink sink;
  source->AddSink(&sink);
  const uint8_t bytes[3] = {1, 2, 3};
  ExternalEncodedAudioFrame frame;
  frame.data = bytes;
  frame.size = sizeof(bytes);
  registry->ForEach([&](webrtc::ExternalAudioEncodedDataSink* s) { s->OnExternalAudioEncodedData(frame); });
  source->RemoveSink(&sink);
  registry->ForEach([&](webrtc::ExternalAudioEncodedDataSink* s) { s->OnExternalAudioEncodedData(frame); });
  EXPECT_EQ(std::vector<size_t>{3}, sink.sizes);
}

}  // namespace
}  // namespace zelk
