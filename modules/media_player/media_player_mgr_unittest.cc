#include "modules/media_player/media_player_mgr_impl.h"

#include <cmath>
#include <vector>

#include "gtest/gtest.h"
#include "modules/media_player/media_player_test_util.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"

namespace zelk {
namespace {

using test::MediaPath;
using test::RecordingObserver;
using test::WaitFor;

constexpr int kWait = 8000;

class MediaPlayerMgrTest : public ::testing::Test {
 protected:
  MediaPlayerMgrTest()
      : worker_(rtc::Thread::Create()),
        audio_state_(new rtc::RefCountedObject<test::PullingAudioState>()),
        observer_(new rtc::RefCountedObject<RecordingObserver>()) {
    worker_->Start();
    mgr_ = CreateMediaPlayerMgr(false);
    mgr_->SetWorkerThread(worker_.get());
    mgr_->RegisterAudioState(audio_state_);
    mgr_->SetObserver(observer_);
  }
  ~MediaPlayerMgrTest() override {
    mgr_->Clear();
    mgr_->RegisterAudioState(nullptr);
    mgr_ = nullptr;
    worker_->Stop();
  }

  webrtc::MediaPlayerSourceConfig Config(const std::string& file, int loops = 0,
                                         bool publish = false) {
    webrtc::MediaPlayerSourceConfig config;
    config.player_id = 1;
    config.path = file.find("://") != std::string::npos ? file : MediaPath(file);
    config.loop_count = loops;
    config.publish = publish;
    return config;
  }
  // Opens and waits for OPEN_COMPLETED.
  void OpenReady(const webrtc::MediaPlayerSourceConfig& config,
                 RecordingObserver* observer = nullptr) {
    ASSERT_EQ(0, mgr_->Open(config));
    ASSERT_TRUE((observer ? observer : observer_.get())
                    ->WaitForState(webrtc::kPlayerStateOpenCompleted, kWait));
  }
  size_t PlayerSources() { return audio_state_->player_sources(); }

  std::unique_ptr<rtc::Thread> worker_;
  rtc::scoped_refptr<test::PullingAudioState> audio_state_;
  rtc::scoped_refptr<RecordingObserver> observer_;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> mgr_;
};

TEST_F(MediaPlayerMgrTest, AbsentPlayerAnswers) {
  EXPECT_EQ(-1, mgr_->Play(5));
  EXPECT_EQ(0, mgr_->Stop(5));
  EXPECT_EQ(-1, mgr_->Seek(5, 0));
  EXPECT_EQ(-1, mgr_->Pause(5));
  EXPECT_EQ(-1, mgr_->Resume(5));
  EXPECT_EQ(-1, mgr_->MuteAudio(5, true));
  EXPECT_EQ(-1, mgr_->SetAllAudioVolume(5, 50));
  EXPECT_EQ(-1, mgr_->GetCurrentPlayPosInMS(5));
  EXPECT_EQ(-1, mgr_->GetDurationInMS(5));
  EXPECT_EQ(webrtc::kPlayerStateStopped, mgr_->GetPlayerState(5));
  EXPECT_EQ(-1, mgr_->SetAudioPitch(5, 1));
  EXPECT_EQ(-1, mgr_->SetPlaybackSpeed(5, 1));
  EXPECT_EQ(-1, mgr_->SetCacheDir(5, "/tmp"));
}

TEST_F(MediaPlayerMgrTest, OpenOfAPlayingIdStopsTheOldStreamFirst) {
  OpenReady(Config("tone.wav", -1));
  ASSERT_EQ(0, mgr_->Play(1));
  EXPECT_EQ(1u, PlayerSources());
  auto second = rtc::scoped_refptr<RecordingObserver>(new rtc::RefCountedObject<RecordingObserver>());
  mgr_->SetObserver(second);
  ASSERT_EQ(0, mgr_->Open(Config("tone.wav")));
  // The old stream was stopped and its source taken out; the new one opens.
  EXPECT_TRUE(observer_->WaitForState(webrtc::kPlayerStateStopped, kWait));
  EXPECT_EQ(0u, PlayerSources());
  ASSERT_TRUE(second->WaitForState(webrtc::kPlayerStateOpenCompleted, kWait));
  EXPECT_EQ(0, mgr_->Play(1));
  EXPECT_EQ(1u, PlayerSources());
}

// Open, play to the end with loops, then replay: each state comes once per
// change, in order, and a replay starts again from the beginning.
TEST_F(MediaPlayerMgrTest, StateSequencesWithLoopsAndReplay) {
  struct Case {
    const char* file;
    int loops;
  } cases[] = {{"short.mp2", 0}, {"short.mp2", 2}, {"video.mp4", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " loops " + std::to_string(c.loops));
    auto observer = rtc::scoped_refptr<RecordingObserver>(new rtc::RefCountedObject<RecordingObserver>());
    mgr_->SetObserver(observer);
    OpenReady(Config(c.file, c.loops), observer.get());
    const bool audio = std::string(c.file) != "video.mp4";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(audio ? 0 : -1, mgr_->Play(1));  // -1 for video only: kept as documented
    EXPECT_EQ(0, mgr_->Play(1));  // already playing
    ASSERT_TRUE(observer->WaitForState(webrtc::kPlayerStatePlayCompleted, kWait));
    const auto played = std::chrono::steady_clock::now() - t0;
    if (audio) {
      // Each pass is 0.6 s of audio.
      EXPECT_GE(played, std::chrono::milliseconds(550 * (c.loops + 1)));
    }
    std::vector<int32_t> want = {1, 2, 3, 5};
    EXPECT_EQ(want, observer->state_values());
    // Replay after the end: from the start, to the end again.
    EXPECT_EQ(0, mgr_->Play(1));
    ASSERT_TRUE(observer->WaitForState(webrtc::kPlayerStatePlayCompleted, kWait, 2));
    want = {1, 2, 3, 5, 3, 5};
    EXPECT_EQ(want, observer->state_values());
    EXPECT_EQ(0, mgr_->Stop(1));
    EXPECT_EQ(0u, PlayerSources());
  }
}

TEST_F(MediaPlayerMgrTest, OpenFailuresReportFailedWithReason) {
  struct Case {
    std::string path;
    int32_t reason;
  } cases[] = {{"/nonexistent/a.mp4", 1}, {"/nonexistent/a.avi", 4}};
  for (const Case& c : cases) {
    auto observer = rtc::scoped_refptr<RecordingObserver>(new rtc::RefCountedObject<RecordingObserver>());
    mgr_->SetObserver(observer);
    webrtc::MediaPlayerSourceConfig config;
    config.player_id = 1;
    config.path = c.path;
    ASSERT_EQ(0, mgr_->Open(config));
    ASSERT_TRUE(observer->WaitForState(webrtc::kPlayerStateFailed, kWait)) << c.path;
    auto last = observer->states().back();
    EXPECT_EQ(c.reason, last.reason);
    EXPECT_EQ("open file failed", last.message);
    // Nothing to resume once failed.
    EXPECT_EQ(-1, mgr_->Resume(1));
    EXPECT_EQ(webrtc::kPlayerStateFailed, mgr_->GetPlayerState(1));
    mgr_->Stop(1);
  }
}

TEST_F(MediaPlayerMgrTest, SeekWhilePlayingAndOutsideIt) {
  OpenReady(Config("av.mkv"));
  // Outside PLAYING: applied at once, without decoding.
  EXPECT_EQ(0, mgr_->Seek(1, 500));
  ASSERT_TRUE(observer_->WaitForEvent(webrtc::kPlayerEventSeekComplete, kWait));
  EXPECT_EQ(0, mgr_->Play(1));
  EXPECT_EQ(1u, PlayerSources());
  ASSERT_TRUE(WaitFor([&] { return mgr_->GetCurrentPlayPosInMS(1) > 550; }, kWait));
  EXPECT_EQ(0, mgr_->Seek(1, 100));
  auto seek_events = [&] {
    size_t n = 0;
    for (auto e : observer_->events()) n += e.first >= 3;
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return seek_events() >= 2; }, kWait));
  EXPECT_EQ(0, mgr_->Seek(1, 5000));  // past the end
  ASSERT_TRUE(observer_->WaitForEvent(webrtc::kPlayerEventSeekError, kWait));
  std::vector<std::pair<int32_t, int64_t>> seeks;
  for (auto e : observer_->events())
    if (e.first >= 3) seeks.push_back(e);
  ASSERT_EQ(3u, seeks.size());
  EXPECT_EQ(std::make_pair(3, int64_t{500}), seeks[0]);
  EXPECT_EQ(std::make_pair(3, int64_t{100}), seeks[1]);
  EXPECT_EQ(std::make_pair(4, int64_t{5000}), seeks[2]);
  // Seeking while paused must not hold the deliver thread: Stop returns.
  EXPECT_EQ(0, mgr_->Pause(1));
  EXPECT_EQ(0, mgr_->Seek(1, 200));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(0, mgr_->Stop(1));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
}

// A pause (or resume) before the first Play: Play still wires the audio.
TEST_F(MediaPlayerMgrTest, PauseBeforeFirstPlayThenPlayOrResumeWiresAudio) {
  for (bool resume : {false, true}) {
    observer_ = rtc::scoped_refptr<RecordingObserver>(new rtc::RefCountedObject<RecordingObserver>());
    mgr_->SetObserver(observer_);
    OpenReady(Config("tone.wav"));
    EXPECT_EQ(0, mgr_->Pause(1));
    EXPECT_EQ(0, resume ? mgr_->Resume(1) : mgr_->Play(1));
    EXPECT_EQ(1u, PlayerSources());
    ASSERT_TRUE(WaitFor([&] { return audio_state_->peak() > 1000; }, kWait));
    // Progress reports come from one chain per stream.
    ASSERT_TRUE(observer_->WaitForState(webrtc::kPlayerStatePlayCompleted, kWait));
    mgr_->Stop(1);
    EXPECT_EQ(0u, PlayerSources());
    audio_state_->ResetPeak();
  }
}

TEST_F(MediaPlayerMgrTest, VideoOnlyPlaysToTheSinkWithoutAudio) {
  test::RecordingSink sink;
  OpenReady(Config("video.mp4"));
  mgr_->SetVideoSink(1, &sink);
  EXPECT_EQ(-1, mgr_->Play(1));  // kept as documented
  EXPECT_EQ(webrtc::kPlayerStatePlaying, mgr_->GetPlayerState(1));
  ASSERT_TRUE(WaitFor([&] { return sink.count() >= 10; }, kWait));
  EXPECT_EQ(0u, PlayerSources());
  EXPECT_EQ(0, mgr_->GetCurrentPlayPosInMS(1));
  ASSERT_TRUE(WaitFor([&] { return observer_->stream_infos() == 1; }, kWait));
  mgr_->Stop(1);
}

// Timer chains run once per stream: replays do not multiply the reports.
TEST_F(MediaPlayerMgrTest, BufferReportsDoNotMultiplyOnReplay) {
  OpenReady(Config("short.mp2"));
  for (int i = 0; i < 3; ++i) {
    mgr_->Play(1);
    ASSERT_TRUE(observer_->WaitForState(webrtc::kPlayerStatePlayCompleted, kWait, i + 1));
  }
  const size_t before = observer_->buffers().size();
  mgr_->Pause(1);  // buffer reports go on while paused
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const size_t reports = observer_->buffers().size() - before;
  EXPECT_GE(reports, 1u);
  EXPECT_LE(reports, 3u);
  mgr_->Stop(1);
}

// Stopped while the timer thread reports, over and over (ASan, TSan).
TEST_F(MediaPlayerMgrTest, StopWhileTheTimerRuns) {
  for (int i = 0; i < 5; ++i) {
    OpenReady(Config("tone.wav"));
    mgr_->Play(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * i));
    mgr_->Stop(1);
    observer_ = rtc::scoped_refptr<RecordingObserver>(new rtc::RefCountedObject<RecordingObserver>());
    mgr_->SetObserver(observer_);
  }
}

// The white frame at the sink and its tone burst in the playout: within
// 100 ms of each other, pair by pair.
TEST_F(MediaPlayerMgrTest, PictureAndSoundStayTogether) {
  test::RecordingSink sink;
  OpenReady(Config("sync.mkv"));
  mgr_->SetVideoSink(1, &sink);
  ASSERT_EQ(0, mgr_->Play(1));
  ASSERT_TRUE(observer_->WaitForState(webrtc::kPlayerStatePlayCompleted, kWait));
  size_t pairs = 0;
  const int64_t worst = test::AvSyncWorstMs(sink.frames(), audio_state_->pulls(), 3, &pairs);
  EXPECT_GE(pairs, 3u);
  EXPECT_GE(worst, 0);
  EXPECT_LE(worst, 100);
  mgr_->Stop(1);
}

struct MicCase {
  int publishers;
  bool muted;
  int rate;
};

class MediaPlayerMicTest : public MediaPlayerMgrTest,
                           public ::testing::WithParamInterface<MicCase> {};

double Rms(const std::vector<int16_t>& v) {
  double sum = 0;
  for (int16_t s : v) sum += double(s) * s;
  return v.empty() ? 0 : std::sqrt(sum / v.size());
}

// The published block keeps the microphone's length and rate; one 9999
// source while anyone publishes; the player's tone at its publish volume.
TEST_P(MediaPlayerMicTest, PublishedBlockKeepsTheMicrophoneFormat) {
  const MicCase c = GetParam();
  auto* impl = static_cast<MediaPlayerMgr*>(mgr_.get());
  const size_t per_channel = c.rate / 100;
  // Tell the manager the microphone's format first, as capture does.
  std::vector<int16_t> block(per_channel, 0);
  mgr_->OnMicData(block.data(), per_channel, 2, c.rate, 1);
  for (int p = 0; p < c.publishers; ++p) {
    auto config = Config("tone.wav", -1, /*publish=*/true);
    config.player_id = 10 + p;
    ASSERT_EQ(0, mgr_->Open(config));
    ASSERT_TRUE(WaitFor([&] { return mgr_->GetPlayerState(10 + p) == 2; }, kWait));
    ASSERT_EQ(0, mgr_->Play(10 + p));
    mgr_->SetAudioPublishVolume(10 + p, 50);
  }
  EXPECT_EQ(c.publishers > 0, impl->has_mic_send_source());
  EXPECT_EQ(c.publishers > 0 ? size_t(c.publishers + 1) : 0u, impl->mixer_source_count());
  mgr_->MuteLocalMicAudio(c.muted);
  // A microphone tone of 1000 in amplitude; the blocks come every 10 ms.
  std::vector<int16_t> out;
  for (int i = 0; i < 150; ++i) {
    std::vector<int16_t> mic(per_channel + 8, 0);
    for (size_t n = 0; n < per_channel; ++n) mic[n] = static_cast<int16_t>(n % 2 ? 1000 : -1000);
    mic[per_channel] = 12345;  // past the block: must stay
    mgr_->OnMicData(mic.data(), per_channel, 2, c.rate, 1);
    ASSERT_EQ(12345, mic[per_channel]);
    if (i >= 100) out.insert(out.end(), mic.begin(), mic.begin() + per_channel);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double rms = Rms(out);
  if (c.publishers == 0) {
    EXPECT_NEAR(c.muted ? 0 : 1000, rms, 1) << "unchanged or silent";
  } else {
    // The wav tone is at 1/8 of full scale (ffmpeg's sine), rms 4096/sqrt2,
    // at half volume per publisher; the microphone adds 1000 unless muted.
    const double player = 4096 / std::sqrt(2.0) * 0.5;
    EXPECT_GT(rms, player * 0.8);
    if (c.muted) {
      // The player alone: its 1 kHz tone at the block's rate, not a block
      // cut from a mix at another rate.
      int crossings = 0;
      for (size_t i = 1; i < out.size(); ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
      const double seconds = static_cast<double>(out.size()) / c.rate;
      EXPECT_NEAR(1000, crossings / 2.0 / seconds, 60);
    }
  }
  for (int p = 0; p < c.publishers; ++p) mgr_->Stop(10 + p);
  EXPECT_FALSE(impl->has_mic_send_source());
}

std::vector<MicCase> MicCases() {
  std::vector<MicCase> cases;
  for (int publishers : {0, 1, 2})
    for (bool muted : {false, true})
      for (int rate : {48000, 16000, 44100}) cases.push_back({publishers, muted, rate});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, MediaPlayerMicTest, ::testing::ValuesIn(MicCases()));

}  // namespace
}  // namespace zelk
