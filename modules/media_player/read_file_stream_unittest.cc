#include "modules/media_player/read_file_stream.h"

#include <chrono>
#include <thread>

#include "gtest/gtest.h"
#include "modules/media_player/media_player_test_util.h"

namespace zelk {
namespace {

using test::MediaPath;

TEST(ReadFileStreamTest, PathTable) {
  struct Case {
    std::string path;
    int32_t result;
  } cases[] = {
      {MediaPath("tone.wav"), 0},
      {MediaPath("tone.mp3"), 0},
      {"/nonexistent/a.MP3", ReadFileStream::kErrorOpenInput},  // case ignored
      {"/nonexistent/a.avi", ReadFileStream::kErrorFormat},
      {"/nonexistent/x.mp4.txt", ReadFileStream::kErrorOpenInput},  // not anchored
      {"rtsp://127.0.0.1:1/live", ReadFileStream::kErrorOpenInput},  // a scheme word
      // FFmpeg already refuses a text file at the open.
      {MediaPath("text.mp4"), ReadFileStream::kErrorOpenInput},
  };
  for (const Case& c : cases) {
    ReadFileStream reader(0, 0);
    EXPECT_EQ(c.result, reader.Open(c.path)) << c.path;
  }
}

TEST(ReadFileStreamTest, FifoCapacityAndSeekBounds) {
  struct Case {
    const char* file;
    int32_t capacity;
  } cases[] = {{"tone.wav", 6144}, {"tone96.wav", 9600}};
  for (const Case& c : cases) {
    ReadFileStream reader(0, 0);
    ASSERT_EQ(0, reader.Open(MediaPath(c.file)));
    EXPECT_EQ(c.capacity, reader.fifo_capacity());
    const int64_t duration = reader.GetDurationMs();
    EXPECT_NEAR(1000, duration, 30);
    EXPECT_EQ(-1, reader.Seek(duration));
    EXPECT_EQ(-1, reader.Seek(-1));
    // Outside PLAYING the seek positions without decoding, at once.
    EXPECT_EQ(0, reader.Seek(duration - 1));
  }
}

// Plays a video-only file through on the wall clock, as the deliver thread
// does, and returns what reached the sink.
std::vector<test::SeenFrame> PlayThrough(const std::string& file, test::RecordingSink* sink,
                                          int64_t* elapsed_ms = nullptr) {
  ReadFileStream reader(0, 0);
  EXPECT_EQ(0, reader.Open(MediaPath(file)));
  reader.SetVideoSink(sink);
  reader.SetPlayerState(3);
  const auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < 2000 && !reader.IsPlayFinished(); ++pass) {
    reader.ReadFrame();
    reader.MaybeDeliverVideoFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(reader.IsPlayFinished());
  EXPECT_FALSE(reader.HasError());
  if (elapsed_ms) {
    *elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  }
  return sink->frames();
}

// Every frame is copied at its own size with its whole chroma (the last row
// and column of an odd size too); full-chroma input is converted.
TEST(ReadFileStreamTest, OddSizesAndFullChromaKeepEveryChromaSample) {
  struct Case {
    const char* file;
    int width;
    int height;
  } cases[] = {{"odd.mkv", 321, 241}, {"yuv444.mkv", 322, 242}};
  for (const Case& c : cases) {
    test::RecordingSink sink;
    auto frames = PlayThrough(c.file, &sink);
    ASSERT_GE(frames.size(), 20u) << c.file;
    for (const auto& f : frames) {
      EXPECT_EQ(c.width, f.width);
      EXPECT_EQ(c.height, f.height);
      // One colour: the last chroma sample equals the first.
      EXPECT_NEAR(f.u_first, f.u_last, 3) << c.file;
      EXPECT_NEAR(f.v_first, f.v_last, 3) << c.file;
      EXPECT_GT(f.u_first, 140) << c.file;  // 0x3366cc is blue: U well above 128
    }
  }
}

TEST(ReadFileStreamTest, ResolutionChangeMidStreamGetsBuffersOfEachSize) {
  test::RecordingSink sink;
  auto frames = PlayThrough("change.ts", &sink);
  ASSERT_GE(frames.size(), 40u);
  EXPECT_EQ(320, frames.front().width);
  EXPECT_EQ(480, frames.back().height);
  EXPECT_EQ(640, frames.back().width);
}

// A sink that blocks 50 ms once: the late frames are dropped or shown at
// once and the picture goes on at its pace.
TEST(ReadFileStreamTest, SinkBlockingOnceDoesNotHoldUpThePicture) {
  test::RecordingSink sink;
  sink.BlockFirstFrameFor(50);
  int64_t elapsed = 0;
  auto frames = PlayThrough("video.mp4", &sink, &elapsed);
  EXPECT_GE(frames.size(), 20u);
  EXPECT_LT(elapsed, 1600);
}

struct AudioCase {
  const char* file;
  int rate;
};

class ReadFileStreamAudioTest : public ::testing::TestWithParam<AudioCase> {};

// Every sample comes out and the end is reached, also when one decoded
// frame is larger than the FIFO (it goes in in pieces).
TEST_P(ReadFileStreamAudioTest, AudioReadsFollowTheClockAndEnd) {
  const AudioCase c = GetParam();
  ReadFileStream reader(0, 0);
  ASSERT_EQ(0, reader.Open(MediaPath(c.file)));
  reader.SetPlayerState(3);
  const int block = c.rate / 100;
  std::vector<uint8_t> buffer(block * 2);
  uint8_t* planes[1] = {buffer.data()};
  int64_t total = 0;
  for (int pass = 0; pass < 1000 && !reader.IsPlayFinished(); ++pass) {
    reader.ReadFrame();
    const int got = reader.ReadAudioData(planes, block);
    ASSERT_GE(got, 0);
    total += got;
  }
  EXPECT_TRUE(reader.IsPlayFinished());
  EXPECT_NEAR(reader.GetDurationMs() * c.rate / 1000 * 2, total, c.rate / 50);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadFileStreamAudioTest,
                         ::testing::Values(AudioCase{"tone.wav", 48000},
                                           AudioCase{"bigframes.mkv", 8000}));

TEST(ReadFileStreamTest, AudioClockAtTheEnd) {
  ReadFileStream reader(0, 0);
  ASSERT_EQ(0, reader.Open(MediaPath("tone.wav")));
  reader.SetPlayerState(3);
  std::vector<uint8_t> buffer(480 * 2);
  uint8_t* planes[1] = {buffer.data()};
  int64_t total = 0;
  for (int pass = 0; pass < 400 && !reader.IsPlayFinished(); ++pass) {
    reader.ReadFrame();
    const int got = reader.ReadAudioData(planes, 480);
    ASSERT_GE(got, 0);
    total += got;
  }
  EXPECT_TRUE(reader.IsPlayFinished());
  EXPECT_EQ(48000 * 2, total);
  EXPECT_NEAR(1000, reader.GetAudioClockMs(), 15);
}

}  // namespace
}  // namespace zelk
