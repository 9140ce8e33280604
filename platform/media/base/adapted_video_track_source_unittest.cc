#include "media/base/adapted_video_track_source.h"

#include "gtest/gtest.h"
#include "media/base/fake_video_sink_for_test.h"
#include "media/base/test_pattern_capturer.h"
#include "rtc_base/ref_counted_object.h"

namespace cricket {
namespace {

constexpr int64_t kFrameUs = 1000000 / 30;

TEST(TestPatternCapturerTest, FramesAreDeterministicAndMove) {
  auto a = TestPatternCapturer::MakeFrame(320, 180, 5);
  auto b = TestPatternCapturer::MakeFrame(320, 180, 5);
  auto c = TestPatternCapturer::MakeFrame(320, 180, 6);
  bool same = true, differs = false;
  for (int i = 0; i < 320 * 180; ++i) {
    same = same && a->DataY()[i] == b->DataY()[i];
    differs = differs || a->DataY()[i] != c->DataY()[i];
  }
  EXPECT_TRUE(same);
  EXPECT_TRUE(differs);
}

TEST(TestPatternCapturerTest, NoSinkNoFrame) {
  rtc::scoped_refptr<TestPatternCapturer> capturer(new rtc::RefCountedObject<TestPatternCapturer>(320, 180));
  EXPECT_FALSE(capturer->CaptureFrame(0));
  rtc::AdaptedVideoTrackSource::Stats stats;
  ASSERT_TRUE(capturer->GetStats(&stats));
  EXPECT_EQ(stats.input_width, 320);
}

TEST(AdaptedVideoTrackSourceTest, SetTargetFormatScalesAndLimitsRate) {
  rtc::scoped_refptr<TestPatternCapturer> capturer(new rtc::RefCountedObject<TestPatternCapturer>(640, 360));
  FakeVideoSinkForTest sink;
  capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  webrtc::VideoTrackSourceInterface* source = capturer.get();
  source->SetTargetFormat(320, 180, 15, 0);
  for (int i = 0; i < 30; ++i) capturer->CaptureFrame(i * kFrameUs);
  EXPECT_EQ(sink.frames, 15);
  EXPECT_EQ(sink.discarded, 15);
  ASSERT_TRUE(sink.last_frame);
  EXPECT_EQ(sink.last_frame->width(), 320);
  EXPECT_EQ(sink.last_frame->height(), 180);

  source->SetTargetFormat(0, 0, 30, 0);
  EXPECT_TRUE(capturer->CaptureFrame(40 * kFrameUs));
  EXPECT_EQ(sink.last_frame->width(), 640);
  capturer->RemoveSink(&sink);
}

TEST(AdaptedVideoTrackSourceTest, SetVideoProcessorReachesBroadcaster) {
  class CountingProcessor : public webrtc::VideoFramePreprocessor {
   public:
    void ApplyWaterMark(bool, bool, webrtc::VideoFrame*) override { ++calls; }
    rtc::scoped_refptr<webrtc::I420BufferInterface> GetMuteImageFrame(int, int, int64_t, bool*,
                                                                      bool*) override {
      return nullptr;
    }
    int calls = 0;
  } processor;
  rtc::scoped_refptr<TestPatternCapturer> capturer(new rtc::RefCountedObject<TestPatternCapturer>(320, 180));
  FakeVideoSinkForTest sink;
  capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  capturer->SetVideoProcessor(true, &processor);
  capturer->CaptureFrame(0);
  EXPECT_EQ(processor.calls, 1);
  capturer->SetVideoProcessor(false, nullptr);
  capturer->CaptureFrame(kFrameUs);
  EXPECT_EQ(processor.calls, 1);
  EXPECT_EQ(sink.frames, 2);
  capturer->RemoveSink(&sink);
}

}  // namespace
}  // namespace cricket
