#ifndef MEDIA_BASE_FAKE_VIDEO_SINK_FOR_TEST_H_
#define MEDIA_BASE_FAKE_VIDEO_SINK_FOR_TEST_H_

#include <optional>

#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"

namespace cricket {

// Counts what a source delivers; for tests.
class FakeVideoSinkForTest : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  explicit FakeVideoSinkForTest(bool preview = false) : preview_(preview) {}
  void OnFrame(const webrtc::VideoFrame& frame) override {
    ++frames;
    last_frame = frame;
  }
  void OnDiscardedFrame() override { ++discarded; }
  bool IsPreview() override { return preview_; }

  int frames = 0;
  int discarded = 0;
  std::optional<webrtc::VideoFrame> last_frame;

 private:
  const bool preview_;
};

}  // namespace cricket

#endif  // MEDIA_BASE_FAKE_VIDEO_SINK_FOR_TEST_H_
