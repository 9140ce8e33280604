#include "media/base/video_broadcaster.h"

#include "api/video/i420_buffer.h"
#include "gtest/gtest.h"
#include "media/base/fake_video_sink_for_test.h"
#include "rtc_base/ref_counted_object.h"

namespace rtc {
namespace {

using cricket::FakeVideoSinkForTest;

webrtc::VideoFrame MakeFrame(uint8_t luma, webrtc::VideoRotation rotation = webrtc::kVideoRotation_0) {
  rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(16, 8);
  buffer->InitializeData();
  std::fill(buffer->MutableDataY(), buffer->MutableDataY() + 16 * 8, luma);
  return webrtc::VideoFrame(buffer, rotation, 1000);
}

// A preprocessor whose mute picture has luma 99 and that skips every other
// request when told to.
class FakePreprocessor : public webrtc::VideoFramePreprocessor {
 public:
  void ApplyWaterMark(bool sub_stream, bool is_preview, webrtc::VideoFrame* frame) override {
    ++watermarks;
    last_sub_stream = sub_stream;
    if (is_preview) ++preview_watermarks;
    (void)frame;
  }
  rtc::scoped_refptr<webrtc::I420BufferInterface> GetMuteImageFrame(int width, int height,
                                                                    int64_t, bool* has_image,
                                                                    bool* skip) override {
    if (!image) return nullptr;
    *has_image = true;
    if (skip_next) {
      skip_next = false;
      *skip = true;
      return nullptr;
    }
    rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(width, height);
    buffer->InitializeData();
    std::fill(buffer->MutableDataY(), buffer->MutableDataY() + width * height, 99);
    return buffer;
  }
  bool image = true;
  bool skip_next = false;
  int watermarks = 0;
  int preview_watermarks = 0;
  bool last_sub_stream = false;
};

TEST(VideoBroadcasterTest, CombinesWants) {
  VideoBroadcaster broadcaster;
  FakeVideoSinkForTest a, b;
  VideoSinkWants wa;
  wa.max_pixel_count = 1000;
  wa.resolution_alignment = 4;
  VideoSinkWants wb;
  wb.rotation_applied = true;
  wb.max_framerate_fps = 15;
  wb.resolution_alignment = 6;
  broadcaster.AddOrUpdateSink(&a, wa);
  broadcaster.AddOrUpdateSink(&b, wb);
  VideoSinkWants w = broadcaster.wants();
  EXPECT_TRUE(w.rotation_applied);
  EXPECT_EQ(w.max_pixel_count, 1000);
  EXPECT_EQ(w.max_framerate_fps, 15);
  EXPECT_EQ(w.resolution_alignment, 12);
  broadcaster.RemoveSink(&b);
  EXPECT_FALSE(broadcaster.wants().rotation_applied);
  EXPECT_TRUE(broadcaster.frame_wanted());
  broadcaster.RemoveSink(&a);
  EXPECT_FALSE(broadcaster.frame_wanted());
}

TEST(VideoBroadcasterTest, RotatedFrameIsDiscardedForSinkThatCannotRotate) {
  VideoBroadcaster broadcaster;
  FakeVideoSinkForTest rotating, plain;
  VideoSinkWants wants;
  wants.rotation_applied = true;
  broadcaster.AddOrUpdateSink(&rotating, wants);
  broadcaster.AddOrUpdateSink(&plain, VideoSinkWants());
  broadcaster.OnFrame(MakeFrame(50, webrtc::kVideoRotation_90));
  EXPECT_EQ(rotating.frames, 0);
  EXPECT_EQ(rotating.discarded, 1);
  EXPECT_EQ(plain.frames, 1);
}

TEST(VideoBroadcasterTest, MutedSinkGetsBlackWithoutPreprocessor) {
  VideoBroadcaster broadcaster;
  FakeVideoSinkForTest muted;
  VideoSinkWants wants;
  wants.black_frames = true;
  broadcaster.AddOrUpdateSink(&muted, wants);
  broadcaster.OnFrame(MakeFrame(200));
  ASSERT_EQ(muted.frames, 1);
  const webrtc::I420BufferInterface* out = muted.last_frame->video_frame_buffer()->GetI420();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->DataY()[0], 0);
  EXPECT_EQ(out->DataU()[0], 128);
  EXPECT_EQ(muted.last_frame->width(), 16);
}

TEST(VideoBroadcasterTest, PreviewKeepsCameraWhileOthersGetMuteImage) {
  VideoBroadcaster broadcaster;
  FakePreprocessor preprocessor;
  broadcaster.SetVideoFramePreprocessor(true, &preprocessor);
  FakeVideoSinkForTest preview(/*preview=*/true), sent;
  VideoSinkWants muted;
  muted.black_frames = true;
  broadcaster.AddOrUpdateSink(&preview, muted);
  broadcaster.AddOrUpdateSink(&sent, muted);

  broadcaster.OnFrame(MakeFrame(200));
  ASSERT_EQ(preview.frames, 1);
  ASSERT_EQ(sent.frames, 1);
  EXPECT_EQ(preview.last_frame->video_frame_buffer()->GetI420()->DataY()[0], 200);
  EXPECT_EQ(sent.last_frame->video_frame_buffer()->GetI420()->DataY()[0], 99);
  EXPECT_EQ(preprocessor.watermarks, 2);
  EXPECT_EQ(preprocessor.preview_watermarks, 1);
  EXPECT_TRUE(preprocessor.last_sub_stream);

  // A skip leaves the sent sink without a frame; the preview still gets one.
  preprocessor.skip_next = true;
  broadcaster.OnFrame(MakeFrame(201));
  EXPECT_EQ(preview.frames, 2);
  EXPECT_EQ(sent.frames, 1);

  // No mute image: black.
  preprocessor.image = false;
  broadcaster.OnFrame(MakeFrame(202));
  EXPECT_EQ(sent.frames, 2);
  EXPECT_EQ(sent.last_frame->video_frame_buffer()->GetI420()->DataY()[0], 0);
}

TEST(VideoBroadcasterTest, UpdateRectWidenedAfterASinkMissedAFrame) {
  VideoBroadcaster broadcaster;
  FakeVideoSinkForTest sink;
  broadcaster.AddOrUpdateSink(&sink, VideoSinkWants());
  webrtc::VideoFrame frame = MakeFrame(10);
  frame.set_update_rect(webrtc::VideoFrame::UpdateRect{2, 2, 4, 4});
  // The sink was just added, so it missed the previous frame.
  broadcaster.OnFrame(frame);
  EXPECT_EQ(sink.last_frame->update_rect(), (webrtc::VideoFrame::UpdateRect{0, 0, 16, 8}));
  broadcaster.OnFrame(frame);
  EXPECT_EQ(sink.last_frame->update_rect(), (webrtc::VideoFrame::UpdateRect{2, 2, 4, 4}));
}

}  // namespace
}  // namespace rtc
