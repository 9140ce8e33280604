/*
 * Exercises the module holder with two running threads, then the playout sink alone under a fake
 * clock. The holder test walks one object through create, refused second create, destroy and
 * create again, so its steps depend on their order.
 */
#include "sdk/zcore_custom/mrl_custom_adm.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rtc_base/fake_clock.h"
#include "rtc_base/thread.h"

namespace zelk {
namespace {

// Keeps sizes, rate, channels and time but ignores the data pointer, so sample values are not
// compared.
class RecordingObserver : public AdmPlayoutObserver {
 public:
  void OnPlayoutData(const void*, size_t size, uint32_t rate, size_t channels,
                     int64_t time_ms) override {
    calls.push_back({size, rate, channels, time_ms});
  }
  struct Call {
    size_t size;
    uint32_t rate;
    size_t channels;
    int64_t time_ms;
  };
  std::vector<Call> calls;
};

TEST(MrlCustomAdmTest, ModuleLivesFromCreateToDestroyOnItsThread) {
  auto worker = rtc::Thread::Create();
  worker->Start();
  auto other = rtc::Thread::Create();
  other->Start();
  auto holder = CreateCustomAdm();
  EXPECT_FALSE(holder->GetAudioDeviceModule());
  holder->Destroy();  // nothing to do
  holder->CreateAudioDeviceModule(worker.get());
  auto first = holder->GetAudioDeviceModule();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->Initialized());  // the media engine initialises it
  // A module already exists, so this call changes nothing, not even the thread later used by
  // Destroy.
  holder->CreateAudioDeviceModule(other.get());
  EXPECT_EQ(first.get(), holder->GetAudioDeviceModule().get());
  holder->Destroy();
  EXPECT_FALSE(holder->GetAudioDeviceModule());
  // Whoever still holds the module keeps a working one.
  EXPECT_EQ(0, first->Init());
  EXPECT_EQ(0, first->Terminate());
  first = nullptr;
  holder->CreateAudioDeviceModule(worker.get());
  auto second = holder->GetAudioDeviceModule();
  ASSERT_TRUE(second);
  second = nullptr;
  holder = nullptr;  // releases the module it still holds
  worker->Stop();
  other->Stop();
}

TEST(MrlCustomAdmTest, PlayoutSinkPassesRateBeforeChannelsWithTheTime) {
  rtc::ScopedFakeClock clock;
  MrlAdmPlayoutSink sink;
  // 960 samples of 2 bytes make 1920 bytes: 480 stereo frames, or 10 ms at 48000 Hz.
  std::vector<int16_t> block(960);
  sink.OnPlayoutData(block.data(), 1920, 2, 48000);  // no observer: nothing
  RecordingObserver observer;
  sink.SetObserver(&observer);
  sink.OnPlayoutData(block.data(), 1920, 2, 48000);
  ASSERT_EQ(1u, observer.calls.size());
  EXPECT_EQ(1920u, observer.calls[0].size);
  EXPECT_EQ(48000u, observer.calls[0].rate);
  EXPECT_EQ(2u, observer.calls[0].channels);
  // The fake clock stands still between the call and this read, so exact equality holds.
  EXPECT_EQ(rtc::TimeMillis(), observer.calls[0].time_ms);
  sink.SetObserver(nullptr);
  sink.OnPlayoutData(block.data(), 1920, 2, 48000);
  // Still one call: the cleared observer missed the last block.
  EXPECT_EQ(1u, observer.calls.size());
}

}  // namespace
}  // namespace zelk
