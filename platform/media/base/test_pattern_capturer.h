#ifndef MEDIA_BASE_TEST_PATTERN_CAPTURER_H_
#define MEDIA_BASE_TEST_PATTERN_CAPTURER_H_

#include <atomic>
#include <cstdint>

#include "api/scoped_refptr.h"
#include "api/video/i420_buffer.h"
#include "media/base/adapted_video_track_source.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/thread.h"

namespace cricket {

// A synthetic camera: colour bars with a moving square and a frame-counter
// stripe, so encoders see motion and tests can measure quality. Frames
// are made on demand by CaptureFrame, or at a steady rate on a thread of
// the caller's between Start and Stop (paced by rtc::TimeMillis, so a fake
// clock drives it). Use one of the two at a time.
class TestPatternCapturer : public rtc::AdaptedVideoTrackSource {
 public:
  // The picture for frame number `index`, the same for the same arguments.
  static rtc::scoped_refptr<webrtc::I420Buffer> MakeFrame(int width, int height, int index);

  TestPatternCapturer(int width, int height, bool is_screencast = false);

  // Makes the next frame at `timestamp_us` and delivers it through the
  // adapter. False when the adapter dropped it (or no sink wants frames).
  bool CaptureFrame(int64_t timestamp_us);

  // Captures `fps` frames a second on `thread` (not owned; it must outlive
  // Stop) from now on. Restarting replaces the previous rate.
  void Start(rtc::Thread* thread, int fps);
  // After this returns no frame is being or will be captured.
  void Stop();

  // The rotation the following frames say they have (a turned camera).
  void set_rotation(webrtc::VideoRotation rotation) { rotation_ = rotation; }

  bool is_screencast() const override { return is_screencast_; }
  int frames_captured() const { return frame_index_; }

 protected:
  ~TestPatternCapturer() override;

 private:
  // Runs the periodic capture on the capture thread.
  class Pacer : public rtc::MessageHandler {
   public:
    explicit Pacer(TestPatternCapturer* owner) : owner_(owner) {}
    ~Pacer() override { ClearMessages(); }
    void OnMessage(rtc::Message* msg) override;
    void Cancel() { ClearMessages(); }

   private:
    TestPatternCapturer* const owner_;
  };
  void CaptureAndScheduleNext();

  const int width_;
  const int height_;
  const bool is_screencast_;
  std::atomic<int> frame_index_{0};
  std::atomic<webrtc::VideoRotation> rotation_{webrtc::kVideoRotation_0};
  Pacer pacer_{this};
  std::atomic<bool> running_{false};
  // Written by Start only while nothing runs; read by the capture thread.
  rtc::Thread* thread_ = nullptr;
  int fps_ = 0;
  int64_t start_ms_ = 0;
  int64_t frames_paced_ = 0;
};

}  // namespace cricket

#endif  // MEDIA_BASE_TEST_PATTERN_CAPTURER_H_
