#include "api/video/video_track_source_proxy.h"

#include <memory>

#include "gtest/gtest.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

// Records the thread each call ran on.
class RecordingSource : public VideoTrackSourceInterface {
 public:
  SourceState state() const override {
    state_thread = rtc::Thread::Current();
    return kLive;
  }
  bool remote() const override { return false; }
  bool is_screencast() const override { return true; }
  void AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>*, const rtc::VideoSinkWants& wants) override {
    sink_thread = rtc::Thread::Current();
    last_max_fps = wants.max_framerate_fps;
  }
  void RemoveSink(rtc::VideoSinkInterface<VideoFrame>*) override { ++removed; }
  void SetTargetFormat(int32_t width, int32_t height, int32_t fps, int32_t mode) override {
    format_thread = rtc::Thread::Current();
    target[0] = width;
    target[1] = height;
    target[2] = fps;
    target[3] = mode;
  }
  void SetVideoProcessor(bool is_screen, VideoFramePreprocessor* processor) override {
    processor_thread = rtc::Thread::Current();
    screen = is_screen;
    last_processor = processor;
  }

  mutable rtc::Thread* state_thread = nullptr;
  rtc::Thread* sink_thread = nullptr;
  rtc::Thread* format_thread = nullptr;
  rtc::Thread* processor_thread = nullptr;
  int last_max_fps = 0;
  int removed = 0;
  int target[4] = {0, 0, 0, 0};
  bool screen = false;
  VideoFramePreprocessor* last_processor = reinterpret_cast<VideoFramePreprocessor*>(1);
};

TEST(VideoTrackSourceProxyTest, MarshalsToOwningThreads) {
  std::unique_ptr<rtc::Thread> signaling = rtc::Thread::Create();
  std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
  ASSERT_TRUE(signaling->Start());
  ASSERT_TRUE(worker->Start());
  rtc::scoped_refptr<RecordingSource> source(new rtc::RefCountedObject<RecordingSource>());
  rtc::scoped_refptr<VideoTrackSourceInterface> proxy =
      VideoTrackSourceProxy::Create(signaling.get(), worker.get(), source);

  EXPECT_EQ(proxy->state(), VideoTrackSourceInterface::kLive);
  EXPECT_EQ(source->state_thread, signaling.get());
  EXPECT_TRUE(proxy->is_screencast());

  rtc::VideoSinkWants wants;
  wants.max_framerate_fps = 15;
  proxy->AddOrUpdateSink(nullptr, wants);
  EXPECT_EQ(source->sink_thread, worker.get());
  EXPECT_EQ(source->last_max_fps, 15);

  proxy->SetTargetFormat(1280, 720, 30, 1);
  EXPECT_EQ(source->format_thread, worker.get());
  EXPECT_EQ(source->target[0], 1280);
  EXPECT_EQ(source->target[3], 1);

  proxy->SetVideoProcessor(false, nullptr);
  EXPECT_EQ(source->processor_thread, worker.get());
  EXPECT_EQ(source->last_processor, nullptr);

  proxy->RemoveSink(nullptr);
  EXPECT_EQ(source->removed, 1);
  proxy = nullptr;
  worker->Stop();
  signaling->Stop();
}

}  // namespace
}  // namespace webrtc
