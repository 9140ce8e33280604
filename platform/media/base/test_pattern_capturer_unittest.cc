#include "media/base/test_pattern_capturer.h"

#include <atomic>

#include "gtest/gtest.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/ref_counted_object.h"

namespace cricket {
namespace {

class CountingSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  void OnFrame(const webrtc::VideoFrame& frame) override {
    ++frames;
    last_width = frame.width();
  }
  std::atomic<int> frames{0};
  std::atomic<int> last_width{0};
};

TEST(TestPatternCapturerThreadTest, DeliversAtRateOnFakeClock) {
  rtc::ScopedFakeClock clock;
  std::unique_ptr<rtc::Thread> thread = rtc::Thread::Create();
  thread->SetName("test_pattern_capture", nullptr);
  ASSERT_TRUE(thread->Start());
  rtc::scoped_refptr<TestPatternCapturer> capturer(
      new rtc::RefCountedObject<TestPatternCapturer>(320, 180));
  CountingSink sink;
  capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());

  capturer->Start(thread.get(), 30);
  // The first frame goes out at once; then one every 1000/30 ms.
  for (int i = 0; i < 100; ++i) clock.AdvanceTime(10);
  capturer->Stop();
  const int delivered = sink.frames.load();
  EXPECT_EQ(delivered, 31);
  EXPECT_EQ(sink.last_width.load(), 320);

  // Nothing after Stop.
  for (int i = 0; i < 10; ++i) clock.AdvanceTime(50);
  EXPECT_EQ(sink.frames.load(), delivered);
  capturer->RemoveSink(&sink);
  thread->Stop();
}

}  // namespace
}  // namespace cricket
