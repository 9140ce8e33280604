// The pictures the demo sends, written as a receiving side writes them, are
// the ones the checker recognises: its references follow the real pattern
// and the application's frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "api/video/i420_buffer.h"
#include "demo_app_frames.h"
#include "demo_views.h"
#include "media/base/test_pattern_capturer.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace demo {
namespace {

// Gives the last word of the first line the checker prints, or the whole line if it has no space.
// The script's path is relative, so the test has to run from the directory that holds tests/.
// popen starts a shell, so a missing interpreter shows up as "no answer" rather than "no checker".
std::string Classify(const std::string& png) {
  const std::string cmd = "/usr/bin/python3 -B tests/e2e/demo_check.py --classify " + png;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return "no checker";
  char line[512] = {};
  const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
  pclose(pipe);
  if (!read) return "no answer";
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.substr(text.rfind(' ') + 1);
}

webrtc::VideoFrame Frame(rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer) {
  return webrtc::VideoFrame::Builder()
      .set_video_frame_buffer(buffer)
      .set_timestamp_us(rtc::TimeMicros())
      .build();
}

class DemoViewsTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time from overwriting each other's
  // pictures.
  std::string Path(const std::string& name) {
    return ::testing::TempDir() + "/demo_views_" + std::to_string(getpid()) + "_" + name;
  }
  // Views made in the tests hold this variable's address; a test moves between phases by assigning
  // to it.
  std::atomic<int> phase_{0};
};

TEST_F(DemoViewsTest, CameraPatternIsRecognisedAtItsSizeAndHalved) {
  // Frame 37 lights three stripe blocks that frame 0 leaves dark, so the checker has to name the
  // picture with either stripe, at both sizes.
  for (int index : {0, 37}) {
    for (int scale : {1, 2}) {
      CountingView view(&phase_, 3);
      rtc::scoped_refptr<webrtc::I420Buffer> full =
          cricket::TestPatternCapturer::MakeFrame(640, 360, index);
      rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer = full;
      if (scale == 2) buffer = full->Scale(320, 180);
      view.OnFrame(Frame(buffer));
      const std::string png = Path("camera.png");
      int w = 0, h = 0;
      ASSERT_TRUE(view.SaveLastFrame(png, &w, &h));
      EXPECT_EQ(w, 640 / scale);
      EXPECT_EQ(h, 360 / scale);
      EXPECT_EQ(Classify(png), "camera") << "frame " << index << " scale " << scale;
      std::remove(png.c_str());
    }
  }
}

TEST_F(DemoViewsTest, ApplicationFramesAreRecognised) {
  const std::vector<uint8_t> picture = AppFrames::Picture();
  const int w = AppFrames::kWidth, h = AppFrames::kHeight;
  // The picture is one block of planes without padding: w * h bytes of Y, then U and V with (w /
  // 2) * (h / 2) bytes each. The V plane therefore starts at w * h + (w / 2) * (h / 2).
  rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Copy(
      w, h, picture.data(), w, picture.data() + w * h, w / 2,
      picture.data() + w * h + (w / 2) * (h / 2), w / 2);
  CountingView view(&phase_, 3);
  view.OnFrame(Frame(buffer));
  const std::string png = Path("app.png");
  int width = 0, height = 0;
  ASSERT_TRUE(view.SaveLastFrame(png, &width, &height));
  EXPECT_EQ(Classify(png), "app");
  std::remove(png.c_str());
}

TEST_F(DemoViewsTest, FramesAreCountedInTheirPhaseOnly) {
  CountingView view(&phase_, 3);
  rtc::scoped_refptr<webrtc::I420Buffer> frame =
      cricket::TestPatternCapturer::MakeFrame(64, 36, 0);
  // The zero in the middle shows that a phase without frames keeps its place in the result.
  const int per_phase[] = {2, 0, 3};
  for (int p = 0; p < 3; ++p) {
    phase_ = p;
    for (int i = 0; i < per_phase[p]; ++i) view.OnFrame(Frame(frame));
  }
  phase_ = -1;  // after the run: not counted
  view.OnFrame(Frame(frame));
  // Both ways in are tried with phase -1, as either could push the total past 2 + 0 + 3 = 5.
  view.Count();
  EXPECT_EQ(view.frames_per_phase(), (std::vector<int>{2, 0, 3}));
  EXPECT_EQ(view.total(), 5);
}

// The counter read back from the pattern's stripe, at full size and after
// the scaling a relay may do, each frame with its time and phase.
TEST_F(DemoViewsTest, PatternCountersAreReadWithTheirTimes) {
  CountingView view(&phase_, 3);
  int64_t now = 1000;
  view.ReadCounters([&now] { return now; });
  // Together these cover no bright block, single low bits, mixed patterns and a long run: 300 is
  // 256 + 32 + 8 + 4, and 4095 sets the lowest twelve bits.
  const int indices[] = {0, 1, 2, 37, 300, 4095};
  for (int index : indices) {
    for (int scale : {1, 2}) {
      rtc::scoped_refptr<webrtc::I420Buffer> full =
          cricket::TestPatternCapturer::MakeFrame(640, 360, index);
      rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer = full;
      if (scale == 2) buffer = full->Scale(320, 180);
      EXPECT_EQ(ReadPatternCounter(*buffer->ToI420()), index) << "scale " << scale;
      view.OnFrame(Frame(buffer));
      // The view's clock captures now by reference, so each frame gets a time 10 ms after the one
      // before.
      now += 10;
    }
  }
  const std::vector<CountingView::CounterRead> reads = view.counters();
  ASSERT_EQ(reads.size(), 12u);
  // Six indices at two scales make 12 reads. Read 7 is the fourth index, 37, at half size (3 * 2 +
  // 1), and seven steps of 10 ms after 1000 give 1070.
  EXPECT_EQ(reads[7].counter, 37);
  EXPECT_EQ(reads[7].t_ms, 1070);
  EXPECT_EQ(reads[7].phase, 0);
}

TEST_F(DemoViewsTest, NoFrameNoPicture) {
  CountingView view(&phase_, 3);
  int w = 0, h = 0;
  // The call returns before a file is opened, so there is no picture to remove afterwards.
  EXPECT_FALSE(view.SaveLastFrame(Path("none.png"), &w, &h));
}

}  // namespace
}  // namespace demo
}  // namespace zelk
