/*
 * Runs the manager against a real effecter with test audio behind it, and against no effecter at
 * all. The fixture starts an engine and a worker thread, joins the effecter to them and to a
 * pulling audio state, and takes all of it down in reverse dependence. Tests call the manager from
 * the test thread while observers and providers are called on other threads, so the helpers guard
 * what they record with a mutex or an atomic. Results that arrive later are waited for with a time
 * limit; refusals can be read as soon as the call returns.
 */
#include "zelkcore_audio_effect_manager_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "modules/audio_effecter/audio_effecter_impl.h"
#include "modules/audio_effecter/test/audio_test_files.h"
#include "modules/media_player/media_player_test_util.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"

namespace zelk {
namespace {

// An upper limit in milliseconds, not a delay: the waits return as soon as their condition holds.
constexpr int kWaitMs = 8000;

// Records what the effecter reports so that a test can compare it afterwards. Callbacks and test
// run on different threads, so everything is kept under mu_ and the getters return copies, which
// stay unchanged while further callbacks come in.
class MusicObserver : public ZELKCoreMusicPlayObserver {
 public:
  explicit MusicObserver(rtc::Thread* engine) : engine_(engine) {}
  void OnStart(int32_t id, int32_t error) override {
    std::lock_guard<std::mutex> lock(mu_);
    starts_.push_back({id, error});
    // Tells a refusal, which is reported on the engine thread, from a real start, which comes from
    // playout. Only starts are counted, not completions.
    if (engine_->IsCurrent()) ++on_engine_;
    cv_.notify_all();
  }
  // Wakes nobody, since both waits look only at starts and completions.
  void OnPlayProgress(int32_t, int64_t position_ms, int64_t duration_ms) override {
    std::lock_guard<std::mutex> lock(mu_);
    progress_.push_back({position_ms, duration_ms});
  }
  void OnComplete(int32_t id, int32_t error) override {
    std::lock_guard<std::mutex> lock(mu_);
    completes_.push_back({id, error});
    cv_.notify_all();
  }
  using Pairs = std::vector<std::pair<int64_t, int64_t>>;
  Pairs starts() {
    std::lock_guard<std::mutex> lock(mu_);
    return starts_;
  }
  Pairs completes() {
    std::lock_guard<std::mutex> lock(mu_);
    return completes_;
  }
  Pairs progress() {
    std::lock_guard<std::mutex> lock(mu_);
    return progress_;
  }
  int on_engine() {
    std::lock_guard<std::mutex> lock(mu_);
    return on_engine_;
  }
  bool WaitComplete() {
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate is tested before sleeping, so a completion that came in earlier is not missed,
    // and a spurious wakeup does not end the wait.
    return cv_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return !completes_.empty(); });
  }
  bool WaitStart() {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return !starts_.empty(); });
  }

 private:
  rtc::Thread* const engine_;
  std::mutex mu_;
  std::condition_variable cv_;
  Pairs starts_, completes_, progress_;
  int on_engine_ = 0;
};

// Collects log lines from construction to destruction, so it has to be created before the calls
// whose warnings are counted. The lock is needed because operations carried to the engine thread
// log there.
class CapturingSink : public rtc::LogSink {
 public:
  CapturingSink() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
  ~CapturingSink() override { rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogMessage(const std::string& message) override {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back(message);
  }
  int Count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    // Adds one for each line that contains the text, however often it occurs within that line.
    for (const auto& line : lines_) n += line.find(text) != std::string::npos;
    return n;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

class AudioEffectManagerTest : public ::testing::Test {
 protected:
  AudioEffectManagerTest()
      : engine_(rtc::Thread::Create()),
        worker_(rtc::Thread::Create()),
        audio_state_(new rtc::RefCountedObject<test::PullingAudioState>()) {
    // The name has to be set before Start.
    engine_->SetName("zelkcore_thread", nullptr);
    engine_->Start();
    worker_->Start();
    effecter_ = CreateAudioEffecter(false);
    effecter_->SetWorkerThread(worker_.get());
    effecter_->RegisterAudioState(audio_state_);
    manager_ = ZELKCoreAudioEffectManagerImpl::Create(engine_.get(), effecter_);
  }
  ~AudioEffectManagerTest() override {
    // The manager is cleared and dropped first, then the effecter loses its audio state, and the
    // threads stop last because the effecter was given the worker. manager_ is used without a null
    // check, so a test that drops it has to put another in its place.
    manager_->ClearAudioEffecter();
    manager_ = nullptr;
    effecter_->RegisterAudioState(nullptr);
    effecter_ = nullptr;
    worker_->Stop();
    engine_->Stop();
  }

  // Builds an ffmpeg sine source and writes it as mono 16-bit PCM. Tone("music.wav", 1000, 1.5)
  // asks for "sine=f=1000:d=1.500000:sample_rate=48000", which is 72000 samples or 1500 ms.
  static std::string Tone(const std::string& name, int hz, double seconds) {
    return test::MakeAudioFile(name,
                               "sine=f=" + std::to_string(hz) + ":d=" + std::to_string(seconds) +
                                   ":sample_rate=48000",
                               "-ac 1 -c:a pcm_s16le");
  }

  std::unique_ptr<rtc::Thread> engine_;
  std::unique_ptr<rtc::Thread> worker_;
  rtc::scoped_refptr<test::PullingAudioState> audio_state_;
  // Shared with the manager. The tests also use it directly, to feed microphone blocks and to
  // build a second manager.
  rtc::scoped_refptr<webrtc::AudioEffecter> effecter_;
  rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl> manager_;
};

// The reserved ids reach the application only as a refused start, on the
// engine thread that ran the call.
TEST_F(AudioEffectManagerTest, ReservedIdsAreRefusedThroughTheObserver) {
  MusicObserver observer(engine_.get());
  for (int id : {9999, 9996, 9998}) {
    manager_->SetMusicObserver(id, &observer);
    ZELKCoreAudioMusicParam p;
    p.musicId = id;
    p.musicSourcePath = Tone("reserved.wav", 440, 0.5);
    manager_->StartPlayMusic(p);
  }
  // No wait is needed: each StartPlayMusic returned only after the engine thread had run it, and
  // the refusal is reported within that call.
  const auto starts = observer.starts();
  ASSERT_EQ(3u, starts.size());
  EXPECT_EQ((std::pair<int64_t, int64_t>(9999, 105)), starts[0]);
  EXPECT_EQ((std::pair<int64_t, int64_t>(9996, 105)), starts[1]);
  EXPECT_EQ((std::pair<int64_t, int64_t>(9998, 105)), starts[2]);
  EXPECT_EQ(3, observer.on_engine());
  EXPECT_EQ(0u, audio_state_->player_sources());
}

// A music from start to end through the manager: started, progressing,
// paused and resumed, completed; its duration and position on the way.
TEST_F(AudioEffectManagerTest, MusicFromStartToComplete) {
  const std::string path = Tone("music.wav", 1000, 1.5);
  ASSERT_FALSE(path.empty());
  MusicObserver observer(engine_.get());
  manager_->SetMusicObserver(3, &observer);
  EXPECT_EQ(1500, manager_->GetMusicDurationInMS(path.c_str()));
  ZELKCoreAudioMusicParam p;
  p.musicId = 3;
  p.musicSourcePath = path;
  manager_->StartPlayMusic(p);
  ASSERT_TRUE(observer.WaitStart());
  EXPECT_EQ((std::pair<int64_t, int64_t>(3, 0)), observer.starts()[0]);
  EXPECT_EQ(1u, audio_state_->player_sources());
  manager_->PausePlayMusic(3);
  const int64_t paused_at = manager_->GetMusicCurrentPosInMS(3);
  rtc::Thread::SleepMs(150);
  // A music still running would have moved on by about 150 ms during the sleep, well outside the
  // 20 ms allowed for audio already under way when the pause came.
  EXPECT_NEAR(paused_at, manager_->GetMusicCurrentPosInMS(3), 20);
  manager_->ResumePlayMusic(3);
  // These settings are changed in mid-play to see that the music still runs to its normal
  // completion; the resulting sound is not examined.
  manager_->SetMusicPlayoutVolume(3, 50);
  manager_->SetMusicPublishVolume(3, 50);
  manager_->SetAllMusicVolume(80);
  manager_->SetMusicPitch(3, 0.f);
  manager_->SetMusicSpeedRate(3, 1.f);
  manager_->SetMusicScratchSpeedRate(3, 2.f);  // no effect
  ASSERT_TRUE(observer.WaitComplete());
  EXPECT_EQ((std::pair<int64_t, int64_t>(3, 0)), observer.completes()[0]);
  EXPECT_FALSE(observer.progress().empty());
  EXPECT_EQ(0, observer.on_engine());  // start and end come from the playout
  manager_->StopPlayMusic(3);
  EXPECT_EQ(0u, audio_state_->player_sources());
}

TEST_F(AudioEffectManagerTest, SeekMovesThePosition) {
  const std::string path = Tone("seek.wav", 500, 3);
  MusicObserver observer(engine_.get());
  manager_->SetMusicObserver(4, &observer);
  ZELKCoreAudioMusicParam p;
  p.musicId = 4;
  p.musicSourcePath = path;
  manager_->StartPlayMusic(p);
  ASSERT_TRUE(observer.WaitStart());
  manager_->SeekMusicToPosInTime(4, 2000);
  // Polled rather than read once, as the new position need not show at once. The target of 2000 ms
  // leaves 1000 ms of the 3000 ms tone after it.
  EXPECT_TRUE(test::WaitFor([&] { return manager_->GetMusicCurrentPosInMS(4) >= 2000; }, kWaitMs));
  manager_->StopPlayMusic(4);
}

TEST_F(AudioEffectManagerTest, DurationOfNoPath) {
  CapturingSink log;
  EXPECT_EQ(0, manager_->GetMusicDurationInMS(""));
  EXPECT_EQ(0, manager_->GetMusicDurationInMS(nullptr));
  // One warning for the empty path and one for the null path, which the manager has turned into an
  // empty one by then.
  EXPECT_EQ(2, log.Count("GetMusicDurationInMS: (zelkcore:) path is invalid"));
  EXPECT_EQ(-1, manager_->GetMusicCurrentPosInMS(77));  // the effecter's answer
}

// Goes through the results of one push, from the manager's own argument checks to the effecter's
// answers under different switches.
TEST_F(AudioEffectManagerTest, MixExternalAudioFrameChecks) {
  // 480 mono samples are 10 ms at 48000 Hz and take 960 bytes, the length used in the cases below.
  std::vector<int16_t> samples(480, 1000);
  const auto* data = reinterpret_cast<const uint8_t*>(samples.data());
  struct Case {
    const char* name;
    bool publish, playout;
    const uint8_t* data;
    uint32_t length;
    int32_t want;
  };
  const Case cases[] = {
      {"null data", true, true, nullptr, 960, -3},
      {"zero length", true, true, data, 0, -4},
      {"playout on", true, true, data, 960, 480},
      {"publish only", true, false, data, 960, -1},  // mixed, yet -1 as the effecter answers
      {"off", false, false, data, 960, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case because the switches stay in the effecter, which all cases share.
    manager_->EnableMixExternalAudioFrame(c.publish, c.playout);
    EXPECT_EQ(c.want, manager_->MixExternalAudioFrame(c.data, c.length, 48000, 1));
  }
}

// Everything without an effecter: warnings under each operation's name,
// nothing done, the getters 0, the engine's checks in their order.
TEST_F(AudioEffectManagerTest, WithoutEffecter) {
  CapturingSink log;
  // Shares the fixture's engine thread, so the carried operations really change threads before
  // they are refused there.
  auto bare = ZELKCoreAudioEffectManagerImpl::Create(engine_.get(), nullptr);
  MusicObserver observer(engine_.get());
  ZELKCoreAudioMusicParam p;
  p.musicId = 1;
  bare->SetMusicObserver(1, &observer);
  bare->StartPlayMusic(p);
  bare->StopPlayMusic(1);
  bare->PausePlayMusic(1);
  bare->ResumePlayMusic(1);
  bare->SetAllMusicVolume(1);
  bare->SetMusicPublishVolume(1, 1);
  bare->SetMusicPlayoutVolume(1, 1);
  EXPECT_EQ(0, bare->GetMusicCurrentPosInMS(1));
  EXPECT_EQ(0, bare->GetMusicDurationInMS("/x.wav"));
  bare->SeekMusicToPosInTime(1, 1);
  bare->SetMusicPitch(1, 0.f);
  bare->SetMusicSpeedRate(1, 1.f);
  bare->ClearAudioEffecter();
  EXPECT_EQ(-1, bare->SetMicLookback(true));
  bare->SetMicLookbackVolume(1);
  bare->EnableMixExternalAudioFrame(true, true);
  bare->SetMixExternalAudioProvider(nullptr);
  bare->SetMixExternalAudioVolume(1, 1);
  uint8_t byte = 0;
  // A length of 2 with a single byte behind it does no harm, as each of these three calls returns
  // before the data is read. Only the third gets as far as the effecter check, so the operation
  // logs one warning, not three.
  EXPECT_EQ(-3, bare->MixExternalAudioFrame(nullptr, 2, 48000, 1));
  EXPECT_EQ(-4, bare->MixExternalAudioFrame(&byte, 0, 48000, 1));
  EXPECT_EQ(-5, bare->MixExternalAudioFrame(&byte, 2, 48000, 1));
  for (const char* op : {"SetMusicObserver", "StartPlayMusic", "StopPlayMusic", "PausePlayMusic",
                         "ResumePlayMusic", "SetAllMusicVolume", "SetMusicPublishVolume",
                         "SetMusicPlayoutVolume", "GetMusicCurrentPosInMS", "GetMusicDurationInMS",
                         "SeekMusicToPosInTime", "SetMusicPitch", "SetMusicSpeedRate",
                         "ClearAudioEffecter", "SetMicLookback", "SetMicLookbackVolume",
                         "EnableMixExternalAudioFrame", "SetMixExternalAudioProvider",
                         "SetMixExternalAudioVolume", "MixExternalAudioFrame"}) {
    // The text around the name keeps similar operations apart: the leading "): " stops
    // MixExternalAudioFrame from matching EnableMixExternalAudioFrame, and the colon after it
    // stops SetMicLookback from matching SetMicLookbackVolume.
    EXPECT_EQ(1, log.Count("): " + std::string(op) + ": (zelkcore:) audio_effecter_ is nullptr")) << op;
  }
  EXPECT_TRUE(observer.starts().empty());
}

// Gives the same constant 10 ms block at each pull and notes whether the frame arrived with its
// presets. The block is a member, so the pointer handed out stays valid between pulls.
class AppProvider : public ZELKCoreExternalAudioProvider {
 public:
  explicit AppProvider(int16_t value) : samples_(480, value) {}
  void GetAudioFrame(ZELKCoreAudioFrame* frame) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Checked before the fields are filled in below, which would overwrite the presets.
      presets_.push_back({frame->data == nullptr && frame->length == 0 &&
                          frame->sample_rate == 48000 && frame->channels == 1 &&
                          frame->timestamp == 0});
    }
    frame->data = reinterpret_cast<uint8_t*>(samples_.data());
    frame->length = 960;
    frame->sample_rate = 48000;
    frame->channels = 1;
    // Raised last, so a test that sees the count reach 5 knows that at least five preset checks
    // have been recorded.
    ++calls;
  }
  bool all_preset() {
    std::lock_guard<std::mutex> lock(mu_);
    for (bool b : presets_) if (!b) return false;
    // False when nothing was pulled, so that an idle provider does not pass as a correct one.
    return !presets_.empty();
  }
  std::atomic<int> calls{0};

 private:
  std::vector<int16_t> samples_;
  std::mutex mu_;
  std::vector<bool> presets_;
};

// The application's provider is pulled on the effects' own thread with a
// preset frame, and what it gives is sent with the microphone; a second
// provider does not replace the first until it is cleared.
TEST_F(AudioEffectManagerTest, ExternalProviderIsMixedIntoTheSentAudio) {
  AppProvider first(1000);
  AppProvider second(500);
  manager_->EnableMixExternalAudioFrame(true, false);
  manager_->SetMixExternalAudioProvider(&first);
  ASSERT_TRUE(test::WaitFor([&] { return first.calls >= 5; }, kWaitMs));
  EXPECT_TRUE(first.all_preset());
  std::vector<int16_t> mic(480, 200);
  bool mixed = false;
  // External audio may not be ready for the first microphone blocks, so up to 100 are tried, 10 ms
  // apart, or about one second in all.
  for (int i = 0; i < 100 && !mixed; ++i) {
    // A fresh copy each time, because the effecter mixes into the block it is given; reusing it
    // would add the external audio on top of an earlier mix.
    std::vector<int16_t> block = mic;
    effecter_->OnMicData(block.data(), 480, 2, 48000, 1);
    // Microphone 200 plus provider 1000 gives 1200, looked for in the middle of the 480 samples.
    mixed = block[240] == 1200;
    rtc::Thread::SleepMs(10);
  }
  EXPECT_TRUE(mixed);
  manager_->SetMixExternalAudioProvider(&second);
  // Time for about five pulls at one per 10 ms, enough for a replaced provider to show up in
  // second.calls.
  rtc::Thread::SleepMs(50);
  EXPECT_EQ(0, second.calls);
  manager_->SetMixExternalAudioProvider(nullptr);
  manager_->SetMixExternalAudioProvider(&second);
  EXPECT_TRUE(test::WaitFor([&] { return second.calls >= 2; }, kWaitMs));
  // Both providers are locals and are gone before the fixture's destructor clears the effecter, so
  // the pulling has to be ended here.
  manager_->SetMixExternalAudioProvider(nullptr);
  manager_->EnableMixExternalAudioFrame(false, false);
}

// After the engine closed it, a stale pointer reaches no effecter.
TEST_F(AudioEffectManagerTest, ClosedManagerAnswersAsWithoutEffecter) {
  MusicObserver observer(engine_.get());
  // A reserved id makes the check below immediate: had the start reached the effecter, its refusal
  // would already be in the observer when StartPlayMusic returns.
  manager_->SetMusicObserver(9999, &observer);
  manager_->ClearAudioEffecter();
  manager_->Close();
  manager_->SetMusicObserver(9999, &observer);
  ZELKCoreAudioMusicParam p;
  p.musicId = 9999;
  manager_->StartPlayMusic(p);
  EXPECT_TRUE(observer.starts().empty());
  // Valid data and a length above zero get past the first two checks, leaving the closed state as
  // the reason for -5.
  uint8_t bytes[4] = {};
  EXPECT_EQ(-5, manager_->MixExternalAudioFrame(bytes, 4, 48000, 1));
  EXPECT_EQ(-1, manager_->SetMicLookback(true));
  EXPECT_EQ(0, manager_->GetMusicDurationInMS("/x.wav"));
}

// The engine hands callers on the application's threads a counted
// reference taken under its lock; letting go of its own while they mix
// leaves theirs working until they are done.
TEST_F(AudioEffectManagerTest, ExternalAudioAcrossTheEnginesRelease) {
  std::mutex lock;
  // Plays the engine's own reference; the lock above guards it against callers copying it while it
  // is reset.
  rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl> engine_ref = manager_;
  manager_->EnableMixExternalAudioFrame(true, true);
  std::atomic<int> mixed{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t) {
    callers.emplace_back([&] {
      std::vector<int16_t> samples(480, 100);
      for (int i = 0; i < 20000 && !stop; ++i) {
        // Taken anew on each pass and dropped at its end. The push runs outside the lock, so only
        // this reference keeps the manager alive during it, and a caller may be the one that drops
        // the last.
        rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl> ref;
        {
          std::lock_guard<std::mutex> l(lock);
          ref = engine_ref;
        }
        if (!ref) break;
        ref->MixExternalAudioFrame(reinterpret_cast<const uint8_t*>(samples.data()), 960, 48000,
                                   1);
        // Counts finished calls whatever they returned, as pushes after Close answer -5.
        ++mixed;
      }
    });
  }
  ASSERT_TRUE(test::WaitFor([&] { return mixed > 200; }, kWaitMs));
  // As the engine uninitialises: clear and close, then drop its references.
  engine_ref->ClearAudioEffecter();
  // From here until engine_ref is null, callers still get a reference, but pushes that begin now
  // are refused.
  engine_ref->Close();
  manager_ = nullptr;
  {
    std::lock_guard<std::mutex> l(lock);
    engine_ref = nullptr;
  }
  // The threads use this body's locals by reference, so they have to end before it does; each
  // leaves its loop once it copies a null reference.
  for (auto& t : callers) t.join();
  // The fixture's destructor calls through manager_, which was dropped above.
  manager_ = ZELKCoreAudioEffectManagerImpl::Create(engine_.get(), effecter_);
}

}  // namespace
}  // namespace zelk
