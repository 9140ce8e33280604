/*
 * Tests the manager against the real player module with real media files, an engine thread of its
 * own and recorded hooks. Hook calls and selected log lines go into one journal, so a test can
 * check both what happened and in which order. An observer that can block the reporting thread,
 * together with a callback on log lines, lets tests place a report exactly inside a Stop or a
 * Close. The fixture builds the engine thread, module and manager and takes them down in the
 * reverse order, checking at the end that the hooks ran on the engine thread.
 */
#include "zelkcore_media_player_manager_impl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "modules/media_player/media_player_mgr_impl.h"
#include "modules/media_player/media_player_test_util.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"

namespace zelk {
namespace {

using test::MediaPath;
using test::WaitFor;

// The limit for one wait, in milliseconds. It also bounds the observer's holds, so a test that
// forgets to release one goes on after this time instead of hanging.
constexpr int kWaitMs = 8000;
// The expected hook strings spell this id out, as in "StopMediaPlayer(7)", so they have to change
// along with it.
constexpr int32_t kId = 7;

// What the engine side saw, in order: hook calls and chosen log lines.
class Journal {
 public:
  // Entries come from the engine thread through the hooks and from whichever thread writes a log
  // line, hence the lock in every access.
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.push_back(entry);
  }
  // Returns a copy, so callers can walk through it while other threads go on adding.
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mu_);
    return entries_;
  }
  // Position of the first entry that begins with `prefix`, or -1. Comparing two positions gives
  // the order of events. The journal is not emptied within a test, so an entry from an earlier
  // round is found as well.
  int Index(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  }
  bool Has(const std::string& prefix) { return Index(prefix) >= 0; }

 private:
  std::mutex mu_;
  std::vector<std::string> entries_;
};

// Notes the log lines that carry `marks` into the journal, and runs
// `on_line` for each line (the test's trigger on a moment of the module).
class MarkingSink : public rtc::LogSink {
 public:
  // Registers in the body, when all members exist, because a log line from another thread can
  // arrive right after that.
  MarkingSink(Journal* journal, std::vector<std::string> marks)
      : journal_(journal), marks_(std::move(marks)) {
    rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO);
  }
  ~MarkingSink() override { rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogMessage(const std::string& message) override {
    // Only the mark is noted, not the whole message, so entries are the same for every player and
    // can be compared as complete strings.
    for (const auto& mark : marks_) {
      if (message.find(mark) != std::string::npos) journal_->Add("log:" + mark);
    }
    std::function<void(const std::string&)> f;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // The callback is copied under the lock and run after it is released, so it can block or
      // call SetOnLine without a deadlock on mu_.
      f = on_line_;
    }
    if (f) f(message);
  }
  void SetOnLine(std::function<void(const std::string&)> f) {
    std::lock_guard<std::mutex> lock(mu_);
    on_line_ = std::move(f);
  }

 private:
  Journal* const journal_;
  const std::vector<std::string> marks_;
  std::mutex mu_;
  std::function<void(const std::string&)> on_line_;
};

// Stands in for the engine: each hook call becomes a line of text with its arguments, and the
// answers are 0 unless a test sets start_result. A bool is written as 0 or 1, so muting player 7
// reads "MuteLocalVideo(7,1)".
class RecordingHooks : public MediaPlayerCoreHooks {
 public:
  RecordingHooks(Journal* journal, rtc::Thread* engine) : journal_(journal), engine_(engine) {}
  int32_t StartMediaPlayer(int32_t id) override {
    Note("StartMediaPlayer(" + std::to_string(id) + ")");
    return start_result;
  }
  int32_t StopMediaPlayer(int32_t id) override {
    Note("StopMediaPlayer(" + std::to_string(id) + ")");
    return 0;
  }
  int32_t MuteLocalVideo(int32_t id, bool mute) override {
    Note("MuteLocalVideo(" + std::to_string(id) + "," + std::to_string(mute) + ")");
    return 0;
  }
  void UpdatePlayerEncParam(int32_t id, int32_t w, int32_t h, int32_t fps, int32_t br) override {
    Note("UpdatePlayerEncParam(" + std::to_string(id) + "," + std::to_string(w) + "," +
         std::to_string(h) + "," + std::to_string(fps) + "," + std::to_string(br) + ")");
  }
  // Hook calls only: the log marks share the journal and are told apart by their "log:" prefix.
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (const auto& e : journal_->entries()) {
      if (e.rfind("log:", 0) != 0) out.push_back(e);
    }
    return out;
  }
  bool off_thread() const { return off_thread_; }
  // Set by the test's thread and read on the engine thread. The call is noted even when the answer
  // is a refusal.
  std::atomic<int32_t> start_result{0};

 private:
  // Only raises a flag on a wrong thread; the fixture's destructor turns it into a test failure,
  // so every test of the fixture checks this.
  void Note(const std::string& call) {
    if (!engine_->IsCurrent()) off_thread_ = true;
    journal_->Add(call);
  }
  Journal* const journal_;
  rtc::Thread* const engine_;
  std::atomic<bool> off_thread_{false};
};

// The application's observer; it can hold the reporting thread at one
// state until released.
class AppObserver : public ZELKCoreMediaPlayerObserver {
 public:
  void OnPlayerStateChanged(int32_t, int32_t state, int32_t, const char*) override {
    std::unique_lock<std::mutex> lock(mu_);
    // Recorded and announced before the hold, so WaitState sees the state even while its report is
    // being held.
    states_.push_back(state);
    cv_.notify_all();
    if (state == hold_state_) {
      held_ = true;
      cv_.notify_all();
      // Waiting gives up the mutex, so the test can still query and release the observer. What
      // stays blocked is the reporting thread, and with it the reports queued behind this one.
      cv_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return released_; });
    }
  }
  void OnPlayProgress(int32_t, int64_t, int64_t) override {}
  void OnPlayBufferUpdated(int32_t, int64_t) override {}
  void OnPlayerEvent(int32_t, int32_t event, int64_t, const char*) override {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(event);
    cv_.notify_all();
  }
  void OnPlayerMediaStats(int32_t, const ZELKCoreMediaPlayerStats&) override {}
  void OnStreamInfo(int32_t, const ZELKCoreMediaPlayerStreamInfo& info) override {
    std::unique_lock<std::mutex> lock(mu_);
    infos_.push_back(info);
    cv_.notify_all();
    if (hold_info_) {
      held_ = true;
      cv_.notify_all();
      cv_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return released_; });
    }
  }

  // To be called before Open, since the report to be held may come at any time after it.
  void HoldAt(int32_t state) {
    std::lock_guard<std::mutex> lock(mu_);
    hold_state_ = state;
  }
  void HoldAtStreamInfo() {
    std::lock_guard<std::mutex> lock(mu_);
    hold_info_ = true;
  }
  // Stays in force: once released, later reports pass without stopping. A test that needs a second
  // hold needs a new observer.
  void Release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return held_; });
  }
  // Looks at all states reported so far, not at the latest one, so a state from an earlier
  // playback of the same observer also satisfies it.
  bool WaitState(int32_t state) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] {
      return std::find(states_.begin(), states_.end(), state) != states_.end();
    });
  }
  bool WaitEvent(int32_t event) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] {
      return std::find(events_.begin(), events_.end(), event) != events_.end();
    });
  }
  size_t infos() {
    std::lock_guard<std::mutex> lock(mu_);
    return infos_.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<int32_t> states_;
  std::vector<int32_t> events_;
  std::vector<ZELKCoreMediaPlayerStreamInfo> infos_;
  int32_t hold_state_ = -1;
  bool hold_info_ = false;
  bool held_ = false;
  bool released_ = false;
};

class MediaPlayerManagerTest : public ::testing::Test {
 protected:
  // The members are built in the order of their declaration: the hooks need the journal and the
  // engine thread, and the sink needs the journal. The module and manager are created in the body,
  // once the thread runs. The three marks are the log lines that the tests wait for or order by.
  MediaPlayerManagerTest()
      : engine_(rtc::Thread::Create()),
        audio_state_(new rtc::RefCountedObject<test::PullingAudioState>()),
        hooks_(&journal_, engine_.get()),
        sink_(&journal_, {"mediaplayer AutoPlay, playerId[", "mediaplayerstream ~MediaPlayerStream()",
                          "mediaplayer CheckOrUpdateEncParam"}) {
    // The name has to be given before Start, as a running rtc::Thread does not accept a new one.
    engine_->SetName("zelkcore_thread", nullptr);
    engine_->Start();
    module_ = CreateMediaPlayerMgr(false);
    module_->RegisterAudioState(audio_state_);
    manager_ = ZELKCoreMediaPlayerManagerImpl::Create(engine_.get(), module_, &hooks_);
  }
  ~MediaPlayerManagerTest() override {
    sink_.SetOnLine(nullptr);
    // A report still held, for instance after a failed assertion, would block the Close below,
    // which waits for the player's threads.
    observer_.Release();
    // Null only if a test dropped the manager itself. Closing again after a test has already done
    // so has no effect.
    if (manager_) manager_->Close();
    manager_ = nullptr;
    module_->RegisterAudioState(nullptr);
    module_ = nullptr;
    // Stopped after the manager is gone, because closing it needs a running engine thread.
    engine_->Stop();
    EXPECT_FALSE(hooks_.off_thread());
  }

  // Leaves the encode values at their defaults, so tests that want the player's own encoder
  // settings fill them in themselves.
  static ZELKCoreMediaPlayerSource Source(const std::string& file, bool auto_play,
                                          bool publish) {
    ZELKCoreMediaPlayerSource s;
    s.playerId = kId;
    s.path = MediaPath(file);
    s.autoPlay = auto_play;
    s.publish = publish;
    return s;
  }
  // Runs what the engine thread has queued so far.
  void FlushEngine() { engine_->Invoke<void>(RTC_FROM_HERE, [] {}); }
  // Asks the module directly. The state can be visible here before the observer has received the
  // report about it, which the tests with a held report rely on.
  bool WaitModuleState(int32_t state) {
    return WaitFor([&] { return module_->GetPlayerState(kId) == state; }, kWaitMs);
  }

  Journal journal_;
  std::unique_ptr<rtc::Thread> engine_;
  rtc::scoped_refptr<test::PullingAudioState> audio_state_;
  RecordingHooks hooks_;
  MarkingSink sink_;
  AppObserver observer_;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> module_;
  rtc::scoped_refptr<ZELKCoreMediaPlayerManagerImpl> manager_;
};

// Most sizes lie exactly on a bound, such as 960 x 540 = 518400, to show that bounds are
// inclusive; 321 x 240 lies just above one. The last two exceed the limits, once in both sides and
// once in the width alone.
TEST(MediaPlayerEncodeBitrateTest, ByArea) {
  struct Case {
    int32_t w, h, want_w, want_h, kbps;
  };
  const Case cases[] = {
      {160, 120, 160, 120, 200},     {320, 240, 320, 240, 300},     {321, 240, 321, 240, 600},
      {640, 480, 640, 480, 600},     {960, 540, 960, 540, 800},     {1280, 720, 1280, 720, 1200},
      {1920, 1080, 1920, 1080, 2000}, {3840, 2160, 1920, 1080, 2000}, {1921, 100, 1920, 1080, 2000},
  };
  for (const Case& c : cases) {
    int32_t w = c.w, h = c.h;
    EXPECT_EQ(c.kbps, ComputePlayerEncodeBitrate(&w, &h)) << c.w << "x" << c.h;
    EXPECT_EQ(c.want_w, w);
    EXPECT_EQ(c.want_h, h);
  }
}

// One input goes through all three functions, whose upper ends differ: 5 is kept as a state and a
// reason but not as an event, and 6 is kept only as a state. Negative and too large codes become
// 0.
TEST(MediaPlayerCodeClampTest, UnknownCodesBecomeZero) {
  struct Case {
    int32_t in, state, reason, event;
  };
  const Case cases[] = {{-1, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {4, 4, 4, 4},
                        {5, 5, 5, 0},  {6, 6, 0, 0}, {7, 7, 0, 0}, {9, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.state, ClampPlayerState(c.in)) << c.in;
    EXPECT_EQ(c.reason, ClampPlayerReason(c.in)) << c.in;
    EXPECT_EQ(c.event, ClampPlayerEvent(c.in)) << c.in;
  }
}

// OPEN_COMPLETED starts an auto-play player on the engine thread with the
// hooks; without auto play it waits in OPEN_COMPLETED.
TEST_F(MediaPlayerManagerTest, AutoPlayTable) {
  struct Case {
    bool auto_play;
    bool publish;
    std::vector<std::string> hooks;
    int32_t state;
  };
  const Case cases[] = {
      {true, true, {"StartMediaPlayer(7)", "MuteLocalVideo(7,0)"}, webrtc::kPlayerStatePlaying},
      {true, false, {"StartMediaPlayer(7)", "MuteLocalVideo(7,1)"}, webrtc::kPlayerStatePlaying},
      {false, true, {}, webrtc::kPlayerStateOpenCompleted},
  };
  ASSERT_EQ(0, manager_->SetObserver(&observer_));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "auto " << c.auto_play << " publish " << c.publish);
    const size_t before = hooks_.calls().size();
    // The number of journal entries before this case. The wait below starts from there, so that
    // the auto-play mark of an earlier case is not taken for this one.
    const int autoplays = static_cast<int>(journal_.entries().size());
    ASSERT_EQ(0, manager_->Open(Source("av.mp4", c.auto_play, c.publish)));
    // The mark appears for all cases, because AutoPlay logs before it looks at the config. This
    // gives the case without auto play a definite moment after which the absence of hook calls
    // means something.
    ASSERT_TRUE(WaitFor([&] {
      auto e = journal_.entries();
      for (size_t i = autoplays; i < e.size(); ++i)
        if (e[i] == "log:mediaplayer AutoPlay, playerId[") return true;
      return false;
    }, kWaitMs));
    // The mark is written at the start of the task; this waits until the task has ended and its
    // hook calls are in the journal.
    FlushEngine();
    ASSERT_TRUE(WaitModuleState(c.state));
    auto calls = hooks_.calls();
    std::vector<std::string> added(calls.begin() + before, calls.end());
    // The stream information may add an encoder update once playing.
    added.erase(std::remove_if(added.begin(), added.end(),
                               [](const std::string& s) { return s.rfind("Update", 0) == 0; }),
                added.end());
    EXPECT_EQ(c.hooks, added);
    EXPECT_EQ(0, manager_->Stop(kId));
    // The hook is called inside Stop, so it is the latest call as soon as Stop has returned.
    EXPECT_EQ("StopMediaPlayer(7)", hooks_.calls().back());
  }
}

// The second source differs in file, auto play and publish, and has no encode values. If it
// replaced the stored config, GetPlayerEncodeParam would return false.
TEST_F(MediaPlayerManagerTest, OpenOfAPlayerNotStoppedKeepsItsConfig) {
  ZELKCoreMediaPlayerSource first = Source("av.mp4", true, true);
  first.videoEncodeWidth = 640;
  first.videoEncodeHeight = 360;
  first.videoEncodeFps = 15;
  first.videoEncodeBitrate = 500;
  ASSERT_EQ(0, manager_->SetObserver(&observer_));
  ASSERT_EQ(0, manager_->Open(first));
  ASSERT_TRUE(WaitModuleState(webrtc::kPlayerStatePlaying));
  ZELKCoreMediaPlayerSource second = Source("video.mp4", false, false);
  EXPECT_EQ(1, manager_->Open(second));
  MediaPlayerEncodeParam p;
  ASSERT_TRUE(manager_->GetPlayerEncodeParam(kId, &p));
  EXPECT_EQ(640, p.width);
  EXPECT_EQ(360, p.height);
  EXPECT_EQ(15, p.fps);
  EXPECT_EQ(500, p.bitrate);
  // Given encode values: the stream information leaves the encoder alone.
  ASSERT_TRUE(WaitFor([&] { return journal_.Has("log:mediaplayer CheckOrUpdateEncParam"); },
                      kWaitMs));
  // Lets the task that wrote the mark finish, so that the missing hook call is a result and not
  // just a call that has yet to come.
  FlushEngine();
  EXPECT_FALSE(journal_.Has("UpdatePlayerEncParam"));
  EXPECT_EQ(0, manager_->Stop(kId));
  // Stop has erased the config, and the same source that was turned away with 1 is now opened with
  // 0.
  EXPECT_FALSE(manager_->GetPlayerEncodeParam(kId, &p));
  EXPECT_EQ(0, manager_->Open(second));
}

// Without encode values the published video gets its encoder settings from
// the stream (320 x 240: 300 kbit/s at 25 fps); without an application
// observer the stream information is not used.
TEST_F(MediaPlayerManagerTest, StreamInfoSetsTheEncoderOnlyWithAnObserver) {
  // The order of the rounds matters: the first leaves one encoder update in the journal, and the
  // second expects that there is still exactly one.
  for (bool with_observer : {true, false}) {
    SCOPED_TRACE(with_observer);
    ASSERT_EQ(0, manager_->SetObserver(with_observer ? &observer_ : nullptr));
    // The observer keeps its list across rounds, so the wait below looks for growth beyond this
    // count.
    const size_t infos = observer_.infos();
    ASSERT_EQ(0, manager_->Open(Source("av.mp4", true, true)));
    ASSERT_TRUE(WaitModuleState(webrtc::kPlayerStatePlaying));
    if (with_observer) {
      ASSERT_TRUE(WaitFor([&] { return observer_.infos() > infos; }, kWaitMs));
      // The adapter posts the update after the application has seen it.
      EXPECT_TRUE(WaitFor([&] { return journal_.Has("UpdatePlayerEncParam(7,320,240,25,300)"); },
                          kWaitMs));
    } else {
      // The first frame has been shown by the time the progress is past it.
      ASSERT_TRUE(WaitFor([&] { return module_->GetCurrentPlayPosInMS(kId) > 300; }, kWaitMs));
      FlushEngine();
      const auto calls = hooks_.calls();
      EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "UpdatePlayerEncParam(7,320,240,25,300)"));
    }
    EXPECT_EQ(0, manager_->Stop(kId));
  }
}

// Play by state: OPEN_COMPLETED and PAUSED go through the hooks again,
// PLAYING has nothing to do, an absent player cannot play, and a refusal of
// the hooks is passed through without playing.
TEST_F(MediaPlayerManagerTest, PlayByState) {
  ASSERT_EQ(0, manager_->SetObserver(&observer_));
  EXPECT_EQ(-1, manager_->Play(kId));  // STOPPED
  ASSERT_EQ(0, manager_->Open(Source("av.mp4", false, true)));
  ASSERT_TRUE(WaitModuleState(webrtc::kPlayerStateOpenCompleted));
  // Any non-zero value would do; -2 differs from the manager's own -1, which proves that the
  // hook's answer is the one returned.
  hooks_.start_result = -2;
  EXPECT_EQ(-2, manager_->Play(kId));
  EXPECT_EQ(webrtc::kPlayerStateOpenCompleted, module_->GetPlayerState(kId));
  hooks_.start_result = 0;
  EXPECT_EQ(0, manager_->Play(kId));
  EXPECT_EQ(1, manager_->Play(kId));  // PLAYING
  EXPECT_EQ(0, manager_->Pause(kId));
  ASSERT_TRUE(WaitModuleState(webrtc::kPlayerStatePaused));
  // Counts calls, not successes, so the refused attempt is included. The Play that found the
  // player already playing adds none, as it returns before the hooks.
  const auto starts = [this] {
    const auto calls = hooks_.calls();
    return std::count(calls.begin(), calls.end(), "StartMediaPlayer(7)");
  };
  // Stands at 2 here, one refused and one successful start; playing from the pause must make it 3.
  const auto before = starts();
  EXPECT_EQ(0, manager_->Play(kId));
  EXPECT_EQ(before + 1, starts());
  EXPECT_EQ(webrtc::kPlayerStatePlaying, module_->GetPlayerState(kId));
  EXPECT_EQ(0, manager_->Stop(kId));
}

// The operations of a playing player and of an absent one, from a thread
// other than the engine's; then the same without a module.
TEST_F(MediaPlayerManagerTest, OperationsTable) {
  // One row serves three checks: the call on the playing player, on an id that was never opened,
  // and on a manager without a module. The player needs no reset between rows, which is why Pause
  // and Resume come last and in this order.
  struct Case {
    const char* name;
    std::function<int64_t(ZELKCoreMediaPlayerManager*, int32_t)> call;
    int64_t playing;  // kAny: only that it succeeds (>= 0)
    int64_t absent;
  };
  // A marker far outside the results expected here, for the position, whose exact value depends on
  // timing.
  constexpr int64_t kAny = 1000000;
  const Case cases[] = {
      {"Seek", [](ZELKCoreMediaPlayerManager* m, int32_t id) { return m->Seek(id, 500); }, 0, -1},
      {"MuteAudio", [](ZELKCoreMediaPlayerManager* m, int32_t id) { return m->MuteAudio(id, true); },
       0, -1},
      {"SetAllAudioVolume",
       [](ZELKCoreMediaPlayerManager* m, int32_t id) { return m->SetAllAudioVolume(id, 80); }, 0,
       -1},
      {"SetAudioPublishVolume",
       [](ZELKCoreMediaPlayerManager* m, int32_t id) { return m->SetAudioPublishVolume(id, 80); },
       0, -1},
      {"SetAudioPlayoutVolume",
       [](ZELKCoreMediaPlayerManager* m, int32_t id) { return m->SetAudioPlayoutVolume(id, 80); },
       0, -1},
      {"GetCurrentPlayPosInMS",
       [](ZELKCoreMediaPlayerManager* m, int32_t id) { return m->GetCurrentPlayPosInMS(id); }, kAny,
       -1},
      {"GetDurationInMS",
       [](ZELKCoreMediaPlayerManager* m, int32_t id) { return m->GetDurationInMS(id); }, 2000, -1},
      {"SetAudioPitch",
       [](ZELKCoreMediaPlayerManager* m, int32_t id) { return m->SetAudioPitch(id, 1.f); }, -1, -1},
      {"SetPlaybackSpeed",
       [](ZELKCoreMediaPlayerManager* m, int32_t id) { return m->SetPlaybackSpeed(id, 2.f); }, -1,
       -1},
      {"SetCacheDir",
       [](ZELKCoreMediaPlayerManager* m, int32_t id) { return m->SetCacheDir(id, "/tmp"); }, -1,
       -1},
      {"Pause", [](ZELKCoreMediaPlayerManager* m, int32_t id) { return m->Pause(id); }, 0, -1},
      {"Resume", [](ZELKCoreMediaPlayerManager* m, int32_t id) { return m->Resume(id); }, 0, -1},
  };
  ASSERT_EQ(0, manager_->SetObserver(&observer_));
  ASSERT_EQ(0, manager_->Open(Source("av.mp4", true, false)));
  ASSERT_TRUE(WaitModuleState(webrtc::kPlayerStatePlaying));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t got = c.call(manager_.get(), kId);
    if (c.playing == kAny) {
      EXPECT_GE(got, 0);
    } else if (std::string(c.name) == "GetDurationInMS") {
      // The clip's length is accepted within 100 ms of 2000, as a container's duration is seldom
      // an exact round number.
      EXPECT_NEAR(c.playing, got, 100);
    } else {
      EXPECT_EQ(c.playing, got);
    }
    EXPECT_EQ(c.absent, c.call(manager_.get(), kId + 1));
  }
  // Seek returned 0 when it was accepted; its completion is reported later as an event.
  EXPECT_TRUE(observer_.WaitEvent(webrtc::kPlayerEventSeekComplete));
  EXPECT_EQ(0, manager_->Stop(kId));

  // Without a module everything answers -1 (and Stop too, before the hooks).
  auto bare = ZELKCoreMediaPlayerManagerImpl::Create(engine_.get(), nullptr, &hooks_);
  // Compared again after the calls below: an unchanged count shows that Play and Stop test for the
  // module before they touch the hooks.
  const size_t hooks_before = hooks_.calls().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("no module ") + c.name);
    EXPECT_EQ(-1, c.call(bare.get(), kId));
  }
  EXPECT_EQ(-1, bare->SetObserver(&observer_));
  EXPECT_EQ(-1, bare->Open(Source("av.mp4", true, false)));
  EXPECT_EQ(-1, bare->Play(kId));
  EXPECT_EQ(-1, bare->Stop(kId));
  EXPECT_EQ(hooks_before, hooks_.calls().size());
  bare->Close();
  // Without hooks Play and Stop refuse too.
  auto hookless = ZELKCoreMediaPlayerManagerImpl::Create(engine_.get(), module_, nullptr);
  EXPECT_EQ(-1, hookless->Play(kId));
  EXPECT_EQ(-1, hookless->Stop(kId));
  hookless->Close();
}

TEST_F(MediaPlayerManagerTest, VideoViewLivesUntilStop) {
  test::RecordingSink view;
  // Set before the player is opened, which the manager allows because it only stores the pointer.
  ASSERT_EQ(0, manager_->SetVideoView(kId, &view));
  EXPECT_EQ(&view, manager_->GetVideoView(kId));
  EXPECT_EQ(nullptr, manager_->GetVideoView(kId + 1));
  ASSERT_EQ(0, manager_->SetObserver(&observer_));
  ASSERT_EQ(0, manager_->Open(Source("av.mp4", false, false)));
  ASSERT_TRUE(WaitModuleState(webrtc::kPlayerStateOpenCompleted));
  // The engine's hooks route the decoded video where they want it.
  test::RecordingSink capture;
  // The view stored above receives nothing by itself; frames reach only the sink that is passed to
  // the module here.
  manager_->SetVideoCaptureCallback(kId, &capture);
  EXPECT_EQ(0, manager_->Play(kId));
  EXPECT_TRUE(WaitFor([&] { return capture.count() > 2; }, kWaitMs));
  // Also ends the use of both local sinks: the capture sink is disconnected and the view forgotten
  // before they go out of scope.
  EXPECT_EQ(0, manager_->Stop(kId));
  EXPECT_EQ(nullptr, manager_->GetVideoView(kId));
}

// A report still queued on the player's notify thread while Stop tears the
// player down: the engine thread waits there for the reports to drain. The
// auto play the report asks for is posted, so it runs after Stop has
// finished (and finds nothing to play), never inside it.
TEST_F(MediaPlayerManagerTest, ReportWhileStopJoinsThePlayer) {
  ASSERT_EQ(0, manager_->SetObserver(&observer_));
  observer_.HoldAt(webrtc::kPlayerStateOpening);
  // The release is tied to the log line of the stream's destruction, so the held report is let go
  // only when the teardown inside Stop is under way.
  sink_.SetOnLine([this](const std::string& line) {
    if (line.find("mediaplayerstream ~MediaPlayerStream()") != std::string::npos) {
      observer_.Release();
    }
  });
  ASSERT_EQ(0, manager_->Open(Source("av.mp4", true, true)));
  ASSERT_TRUE(observer_.WaitHeld());
  // OPEN_COMPLETED is queued behind the held report.
  ASSERT_TRUE(WaitModuleState(webrtc::kPlayerStateOpenCompleted));
  // Would take the full hold time if the trigger above did not fire, since Stop waits for the
  // reporting thread.
  EXPECT_EQ(0, manager_->Stop(kId));
  ASSERT_TRUE(observer_.WaitState(webrtc::kPlayerStateOpenCompleted));
  // The observer has seen the report, but the auto play it leads to is posted to the engine
  // thread; this makes sure that it has run.
  FlushEngine();
  const int stop = journal_.Index("StopMediaPlayer(7)");
  const int autoplay = journal_.Index("log:mediaplayer AutoPlay");
  ASSERT_GE(stop, 0);
  ASSERT_GE(autoplay, 0);
  EXPECT_LT(stop, autoplay);
  // AutoPlay ran but found no config, because Stop had erased it.
  EXPECT_FALSE(journal_.Has("StartMediaPlayer"));
  EXPECT_EQ(webrtc::kPlayerStateStopped, module_->GetPlayerState(kId));
}

// The stream information of a player being stopped arrives after Stop: the
// encoder update it asks for is dropped, the camera keeps its settings.
TEST_F(MediaPlayerManagerTest, EncoderUpdateAfterStopIsDropped) {
  ASSERT_EQ(0, manager_->SetObserver(&observer_));
  // The hold is at the stream information this time, so the player is already decoding when Stop
  // is called.
  observer_.HoldAtStreamInfo();
  sink_.SetOnLine([this](const std::string& line) {
    if (line.find("mediaplayerstream ~MediaPlayerStream()") != std::string::npos) {
      observer_.Release();
    }
  });
  ASSERT_EQ(0, manager_->Open(Source("av.mp4", true, true)));
  ASSERT_TRUE(observer_.WaitHeld());
  EXPECT_EQ(0, manager_->Stop(kId));
  FlushEngine();
  ASSERT_TRUE(journal_.Has("StopMediaPlayer(7)"));
  // The line written for a stopped player carries the same mark, so this proves that the update
  // task did run and the next check that it left the encoder alone.
  EXPECT_TRUE(journal_.Has("log:mediaplayer CheckOrUpdateEncParam"));
  EXPECT_FALSE(journal_.Has("UpdatePlayerEncParam"));
}

// The engine lets go of the manager while a report that asks for auto play
// is still on its way: the report's task finds the manager detached.
TEST_F(MediaPlayerManagerTest, ManagerGoesWhileAReportIsInFlight) {
  for (bool close_first : {true, false}) {
    SCOPED_TRACE(close_first);
    // A new observer for each round, because its held and released flags are not reset.
    AppObserver observer;
    auto manager = ZELKCoreMediaPlayerManagerImpl::Create(engine_.get(), module_, &hooks_);
    ASSERT_EQ(0, manager->SetObserver(&observer));
    observer.HoldAt(webrtc::kPlayerStateOpening);
    sink_.SetOnLine([&observer](const std::string& line) {
      if (line.find("mediaplayerstream ~MediaPlayerStream()") != std::string::npos) {
        observer.Release();
      }
    });
    ASSERT_EQ(0, manager->Open(Source("av.mp4", true, true)));
    ASSERT_TRUE(observer.WaitHeld());
    ASSERT_TRUE(WaitModuleState(webrtc::kPlayerStateOpenCompleted));
    // As the engine does when it uninitialises; or the last reference alone.
    if (close_first) manager->Close();
    // In the second round this is the only step: the destructor then closes on the engine thread
    // and detaches the link by itself.
    manager = nullptr;
    ASSERT_TRUE(observer.WaitState(webrtc::kPlayerStateOpenCompleted));
    FlushEngine();
    // The callback refers to this round's observer and has to be removed before that goes out of
    // scope.
    sink_.SetOnLine(nullptr);
    EXPECT_FALSE(journal_.Has("StartMediaPlayer"));
    // Closing stops the players through the module alone; the engine's stop hook belongs to Stop.
    EXPECT_FALSE(journal_.Has("StopMediaPlayer"));
  }
}

// After Close the application's stale pointer answers as without a module.
TEST_F(MediaPlayerManagerTest, ClosedManagerAnswersAsWithoutModule) {
  ASSERT_EQ(0, manager_->SetObserver(&observer_));
  ASSERT_EQ(0, manager_->Open(Source("av.mp4", true, true)));
  ASSERT_TRUE(WaitModuleState(webrtc::kPlayerStatePlaying));
  manager_->Close();
  // The fixture holds its own reference to the module, so the state can still be read after the
  // manager has let go of it.
  EXPECT_EQ(webrtc::kPlayerStateStopped, module_->GetPlayerState(kId));
  EXPECT_EQ(-1, manager_->Play(kId));
  EXPECT_EQ(-1, manager_->Open(Source("av.mp4", true, true)));
  EXPECT_EQ(-1, manager_->Stop(kId));
  EXPECT_EQ(-1, manager_->SetObserver(&observer_));
  // SetVideoView does not look at the module, so this covers its separate check for a closed
  // manager.
  EXPECT_EQ(-1, manager_->SetVideoView(kId, nullptr));
  EXPECT_EQ(-1, manager_->GetDurationInMS(kId));
  // A repeated Close returns at once; the fixture's destructor adds one more.
  manager_->Close();
}

}  // namespace
}  // namespace zelk
