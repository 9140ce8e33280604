/*
 * Generates short tones with ffmpeg, pulls them block by block on the test's own thread, and
 * compares samples, tone frequency, block counts and observer reports with what the file and the
 * settings imply. Pacing is off in each source built here, so a whole file drains as fast as the
 * loop can call. The observer stores its callbacks behind a mutex because progress arrives from
 * the source's own thread, and the tests take that mutex before reading them.
 */
#include "modules/audio_effecter/music_audio_player_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "modules/audio_effecter/test/audio_test_files.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace {

using test::MakeAudioFile;

// Keeps error codes and positions in order of arrival, so a test can check how often a callback
// came as well as its value.
class RecordingMusicObserver : public webrtc::MusicPlayObserver {
 public:
  void OnStart(int32_t, int32_t error) override {
    std::lock_guard<std::mutex> lock(mu);
    starts.push_back(error);
  }
  void OnPlayProgress(int32_t, int64_t position, int64_t duration) override {
    std::lock_guard<std::mutex> lock(mu);
    progress.push_back(position);
    last_duration = duration;
  }
  void OnFinish(int32_t, int32_t error) override {
    std::lock_guard<std::mutex> lock(mu);
    finishes.push_back(error);
  }
  std::mutex mu;
  std::vector<int32_t> starts;
  std::vector<int64_t> progress;
  std::vector<int32_t> finishes;
  int64_t last_duration = 0;
};

rtc::scoped_refptr<RecordingMusicObserver> NewObserver() {
  return new rtc::RefCountedObject<RecordingMusicObserver>();
}

// Pulls 10 ms blocks as the playout mixer would, unpaced, until the music
// ends (or `max_blocks`); returns every sample delivered.
std::vector<int16_t> PullAll(MusicAudioPlayerSource* source, int rate, int max_blocks,
                             int* blocks = nullptr) {
  std::vector<int16_t> out;
  webrtc::AudioFrame frame;
  int n = 0;
  for (; n < max_blocks; ++n) {
    frame.Reset();
    const auto info = source->GetAudioFrameWithInfo(rate, &frame);
    // Any result but kNormal ends the pull, so a paused source stops it just as the end of the
    // music does.
    if (info != webrtc::AudioMixer::Source::AudioFrameInfo::kNormal) break;
    // 10 ms is rate / 100 samples per channel: 480 at 48000 Hz, 441 at 44100, 160 at 16000.
    EXPECT_EQ(static_cast<size_t>(rate / 100), frame.samples_per_channel());
    out.insert(out.end(), frame.data(), frame.data() + frame.total_samples());
  }
  if (blocks) *blocks = n;
  return out;
}

// Tones with different settings need different names, since MakeAudioFile reuses a file by its
// name alone.
std::string Tone(const char* name, int freq, double seconds, int rate = 48000, int channels = 1) {
  return MakeAudioFile(name,
                       "sine=f=" + std::to_string(freq) + ":d=" + std::to_string(seconds) +
                           ":sample_rate=" + std::to_string(rate),
                       "-ac " + std::to_string(channels) + " -c:a pcm_s16le");
}

TEST(MusicAudioPlayerSourceTest, PlainPlayKeepsTheSamplesAndReportsOnce) {
  const std::string path = Tone("tone_1k_1s.wav", 1000, 1.0);
  ASSERT_FALSE(path.empty());
  const auto reference = test::DecodeToPcm(path, 48000, 1);
  auto observer = NewObserver();
  MusicAudioPlayerSource source(7, path, 0, false, 0, 0, 48000, false, observer);
  ASSERT_TRUE(source.ready());
  EXPECT_EQ(1000, source.duration_ms());
  const auto out = PullAll(&source, 48000, 500);
  // The first block is silence; the rest is the file, sample for sample.
  ASSERT_EQ(reference.size(), out.size());
  // 480 samples are 10 ms. Both vectors are compared from index 480, so the silence replaces the
  // file's first 10 ms and does not delay the rest: 48000 samples in, 48000 out.
  for (size_t i = 0; i < 480; ++i) ASSERT_EQ(0, out[i]);
  for (size_t i = 480; i < out.size(); ++i) ASSERT_EQ(reference[i], out[i]) << i;
  webrtc::AudioFrame frame;
  EXPECT_EQ(webrtc::AudioMixer::Source::AudioFrameInfo::kMuted,
            source.GetAudioFrameWithInfo(48000, &frame));
  // The extra pull above must not have added a second finish: each vector still holds a single 0.
  std::lock_guard<std::mutex> lock(observer->mu);
  EXPECT_EQ(std::vector<int32_t>({0}), observer->starts);
  EXPECT_EQ(std::vector<int32_t>({0}), observer->finishes);
  ASSERT_FALSE(observer->progress.empty());
  EXPECT_NEAR(1000, observer->progress.back(), 20);
}

// The last block of a file that does not end on a 10 ms boundary keeps its
// samples, with silence after them.
TEST(MusicAudioPlayerSourceTest, ShortLastReadIsPaddedNotDropped) {
  const std::string path = Tone("tone_1k_1005ms.wav", 1000, 1.005);
  const auto reference = test::DecodeToPcm(path, 48000, 1);
  // 1.005 s at 48000 Hz is 48240 samples: 100 blocks of 480 and a rest of 240. Rounded up to 101
  // blocks that makes 48480, so the last 240 must be zero.
  ASSERT_EQ(48240u, reference.size());
  MusicAudioPlayerSource source(7, path, 0, false, 0, 0, 48000, false, nullptr);
  const auto out = PullAll(&source, 48000, 500);
  ASSERT_EQ(48480u, out.size());
  for (size_t i = 480; i < reference.size(); ++i) ASSERT_EQ(reference[i], out[i]) << i;
  for (size_t i = reference.size(); i < out.size(); ++i) ASSERT_EQ(0, out[i]);
}

TEST(MusicAudioPlayerSourceTest, PitchMovesTheToneSpeedTheDuration) {
  const std::string path = Tone("tone_1k_2s.wav", 1000, 2.0);
  struct Case {
    float pitch;
    float speed;
    double frequency;
    int blocks;
  };
  // Pitch is in octaves, so the expected tone is 1000 * 2^pitch: 0.5 gives about 1414 Hz. Speed
  // divides only the length: 2 s are 200 blocks, and 200 / 1.25 is 160.
  const Case cases[] = {
      {1.0f, 1.0f, 2000, 200}, {-1.0f, 1.0f, 500, 200}, {0.5f, 1.0f, 1414, 200},
      {0.0f, 2.0f, 1000, 100}, {0.0f, 0.5f, 1000, 400}, {0.5f, 1.25f, 1414, 160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " speed " << c.speed);
    MusicAudioPlayerSource source(7, path, 0, false, 0, 0, 48000, false, nullptr);
    source.SetPitch(c.pitch);
    source.SetSpeed(c.speed);
    int blocks = 0;
    const auto out = PullAll(&source, 48000, 1000, &blocks);
    // Time stretching works on overlapping windows and is not exact to the block; 8 percent allows
    // 184 to 216 blocks for 200.
    EXPECT_NEAR(c.blocks, blocks, c.blocks * 0.08);
    // A steady stretch in the middle.
    ASSERT_GT(out.size(), 24000u);
    const double f = test::ToneFrequency(out.data() + out.size() / 4, out.size() / 2, 48000, 1);
    EXPECT_NEAR(c.frequency, f, c.frequency * 0.03);
  }
}

// loopCount 2 plays three times, each time from the start position: a file
// silent before it shows no silence after the first block.
TEST(MusicAudioPlayerSourceTest, LoopsRestartAtTheStartTime) {
  const std::string path = MakeAudioFile(
      "half_silent.wav", "sine=f=1000:d=1:sample_rate=48000,volume=enable='lt(t,0.5)':volume=0",
      "-ac 1 -c:a pcm_s16le");
  ASSERT_FALSE(path.empty());
  auto observer = NewObserver();
  MusicAudioPlayerSource source(3, path, 2, false, 500, 0, 48000, false, observer);
  int blocks = 0;
  const auto out = PullAll(&source, 48000, 1000, &blocks);
  // Three passes over the 500 ms after the start position are 1500 ms, or 150 blocks.
  EXPECT_NEAR(150, blocks, 3);
  int silent_blocks = 0;
  // Block 0 is skipped as the silent first block. A loop restarting at 0 instead of 500 ms would
  // add about 50 silent blocks, far over the limit.
  for (int b = 1; b < blocks; ++b) {
    if (test::Rms(out.data() + b * 480, 480) < 100) ++silent_blocks;
  }
  EXPECT_LE(silent_blocks, 2);  // at most a block at each loop's seam
  std::lock_guard<std::mutex> lock(observer->mu);
  // One finish for the whole play, not one for each pass.
  EXPECT_EQ(1u, observer->finishes.size());
}

// Looping a very short file many times seeks while the fill keeps running;
// the seek never waits inside the FIFO lock, so this ends.
TEST(MusicAudioPlayerSourceTest, ManyQuickLoopsDoNotDeadlock) {
  const std::string path = Tone("tone_30ms.wav", 500, 0.03);
  MusicAudioPlayerSource source(3, path, 100, false, 0, 0, 48000, false, nullptr);
  int blocks = 0;
  PullAll(&source, 48000, 2000, &blocks);
  // 100 loops are 101 passes of 30 ms, three blocks each, so 303. The margin allows about one
  // block more or less at each seam.
  EXPECT_NEAR(303, blocks, 110);
}

TEST(MusicAudioPlayerSourceTest, ProgressEveryHalfSecondAndPauseHoldsIt) {
  // Installed before the source exists, so times it reads through rtc come from this clock from
  // construction on.
  rtc::ScopedFakeClock clock;
  const std::string path = Tone("tone_1k_1s.wav", 1000, 1.0);
  auto observer = NewObserver();
  MusicAudioPlayerSource source(7, path, 0, false, 0, 0, 48000, false, observer);
  // 300 ms of a 1000 ms file: playing, and well short of its end.
  PullAll(&source, 48000, 30);
  clock.AdvanceTime(500);
  size_t reports;
  {
    // The lock is scoped because OnPlayProgress takes the same mutex: holding it while the clock
    // advances would block the reporting thread.
    std::lock_guard<std::mutex> lock(observer->mu);
    reports = observer->progress.size();
    ASSERT_GE(reports, 1u);
  }
  source.SetPause(true);
  webrtc::AudioFrame frame;
  EXPECT_EQ(webrtc::AudioMixer::Source::AudioFrameInfo::kMuted,
            source.GetAudioFrameWithInfo(48000, &frame));
  clock.AdvanceTime(500);
  {
    std::lock_guard<std::mutex> lock(observer->mu);
    // Another 500 ms would have brought a further report had the music been playing.
    EXPECT_EQ(reports, observer->progress.size());
  }
  source.SetPause(false);
  PullAll(&source, 48000, 500);
  std::lock_guard<std::mutex> lock(observer->mu);
  EXPECT_EQ(1u, observer->finishes.size());
  EXPECT_EQ(1000, observer->last_duration);
}

TEST(MusicAudioPlayerSourceTest, AMissingFileIsRefused) {
  auto observer = NewObserver();
  MusicAudioPlayerSource source(5, "/nonexistent/music.mp3", 0, false, 0, 0, 48000, false,
                                observer);
  EXPECT_FALSE(source.ready());
  std::lock_guard<std::mutex> lock(observer->mu);
  // The test neither pulls nor waits, so the error must have been reported by the time the
  // constructor returns.
  EXPECT_EQ(std::vector<int32_t>({-102}), observer->starts);
}

TEST(MusicAudioPlayerSourceTest, RateAndFormatsFollowTheMixer) {
  struct Case {
    const char* name;
    const char* options;
    int rate;
  };
  const Case cases[] = {
      {"stereo_44k.mp3", "-ac 2 -ar 44100 -c:a libmp3lame", 48000},
      {"mono_16k.ogg", "-ac 1 -ar 16000 -c:a libvorbis", 44100},
      {"stereo_48k.m4a", "-ac 2 -ar 48000 -c:a aac", 16000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeAudioFile(c.name, "sine=f=440:d=1", c.options);
    if (path.empty()) continue;  // encoder not in this ffmpeg
    // Built for 48000 Hz but pulled at c.rate, so in the last two cases the output rate has to
    // change on the first pull.
    MusicAudioPlayerSource source(1, path, 0, false, 0, 0, 48000, false, nullptr);
    ASSERT_TRUE(source.ready());
    int blocks = 0;
    const auto out = PullAll(&source, c.rate, 500, &blocks);
    // Lossy encoders may pad the start and end, so 1 s can come out a few blocks away from 100.
    EXPECT_NEAR(100, blocks, 6);
    const int channels = source.channels();
    EXPECT_NEAR(440, test::ToneFrequency(out.data() + out.size() / 4, out.size() / 2, c.rate,
                                         channels),
                10);
  }
}

}  // namespace
}  // namespace zelk
