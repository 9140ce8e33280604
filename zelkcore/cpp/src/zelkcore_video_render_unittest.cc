/*
 * Tests the render and its manager with generated I420 pictures, a recording callback and a fake
 * view. The render tests call OnFrame directly and check the record the callback received: length,
 * pixels, rotation, timestamp and when the buffer changes. The manager tests check keys, stored
 * callback settings and removal; the last two attach a render to capturers through a running
 * worker thread and use the result of CaptureFrame to tell whether a sink is still attached.
 */
#include "zelkcore_video_render.h"

#include <set>
#include <string>
#include <vector>

#include "api/video/i420_buffer.h"
#include "gtest/gtest.h"
#include "media/base/fake_video_sink_for_test.h"
#include "media/base/test_pattern_capturer.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"

namespace zelk {
namespace {

// Keeps what the application would see, reading every byte the record says
// it holds (ASan catches a length that overstates the buffer).
class RecordingCallback : public ZELKCoreVideoRenderCallback {
 public:
  void OnRenderVideoFrame(const char* user_id, int32_t stream_type,
                          const ZELKCoreVideoFrame& frame) override {
    ++calls;
    last_user = user_id;
    last_stream_type = stream_type;
    // Copies the record but not the pixels: last.data may be compared afterwards but not read,
    // since the render owns that memory. The bytes vector holds the pixels for later checks.
    last = frame;
    bytes.assign(frame.data, frame.data + frame.length);
    // Distinct addresses show how many buffers the render has handed out; a reused buffer adds
    // nothing to the set.
    pointers.insert(frame.data);
  }

  int calls = 0;
  std::string last_user;
  int32_t last_stream_type = -1;
  ZELKCoreVideoFrame last;
  std::vector<uint8_t> bytes;
  std::set<const uint8_t*> pointers;
};

// A picture whose every sample differs from its neighbours, at the given
// strides; padding bytes hold 0xEE.
rtc::scoped_refptr<webrtc::I420Buffer> MakePicture(int width, int height, int pad = 0) {
  // Rounded up, so a width of 641 has 321 chroma columns; 641 / 2 would lose the last one.
  const int chroma_width = (width + 1) / 2;
  // With padding the three strides differ, so a conversion that uses one plane's stride for
  // another gives wrong pixels. For width 641 and pad 64 they are 705, 353 and 356.
  rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(
      width, height, width + pad, chroma_width + pad / 2, chroma_width + pad / 2 + (pad ? 3 : 0));
  // The fill comes before the samples: the loop below overwrites the visible part of each row and
  // leaves the marker in the rest, where a copy that ignores the stride would pick it up.
  std::fill(buffer->MutableDataY(), buffer->MutableDataY() + buffer->StrideY() * height, 0xEE);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      buffer->MutableDataY()[r * buffer->StrideY() + c] = static_cast<uint8_t>(r * 7 + c * 3);
  for (int r = 0; r < (height + 1) / 2; ++r) {
    for (int c = 0; c < chroma_width; ++c) {
      buffer->MutableDataU()[r * buffer->StrideU() + c] = static_cast<uint8_t>(r * 5 + c);
      // The casts wrap modulo 256: V at row 0, column 120 is 200 - 240 = -40, stored as 216.
      buffer->MutableDataV()[r * buffer->StrideV() + c] = static_cast<uint8_t>(200 - r - c * 2);
    }
  }
  return buffer;
}

webrtc::VideoFrame FrameOf(const rtc::scoped_refptr<webrtc::VideoFrameBuffer>& buffer,
                           webrtc::VideoRotation rotation = webrtc::kVideoRotation_0,
                           int64_t timestamp_us = 0) {
  return webrtc::VideoFrame(buffer, rotation, timestamp_us);
}

// The picture packed plane after plane, as pixel format 1 promises.
std::vector<uint8_t> Packed(const webrtc::I420BufferInterface& b) {
  // Copies width bytes of each row and then steps by the stride, so padding never enters the
  // expected result.
  std::vector<uint8_t> out;
  for (int r = 0; r < b.height(); ++r)
    out.insert(out.end(), b.DataY() + r * b.StrideY(), b.DataY() + r * b.StrideY() + b.width());
  for (const auto& [data, stride] :
       {std::pair(b.DataU(), b.StrideU()), std::pair(b.DataV(), b.StrideV())}) {
    for (int r = 0; r < b.ChromaHeight(); ++r)
      out.insert(out.end(), data + r * stride, data + r * stride + b.ChromaWidth());
  }
  return out;
}

TEST(ZcoreVideoRenderTest, RecordLengthAndPixelsForEachFormatAndSize) {
  struct Case {
    int width, height, pad, pixel_format;
    uint32_t length;
  };
  // I420 takes width x height plus two chroma planes rounded up: 641x361 gives 231401 + 2 x 321 x
  // 181 = 347603, and 3x5 gives 15 + 2 x 2 x 3 = 27. The other two formats take four bytes a
  // pixel, so 3x5 gives 60. Padding in the source does not change the length.
  const Case cases[] = {
      {640, 360, 0, 1, 345600},  {640, 360, 0, 5, 921600},
      {640, 360, 0, 3, 921600},  {641, 361, 0, 1, 347603},
      {641, 361, 64, 1, 347603}, {641, 361, 64, 5, 925604},
      {1, 1, 0, 1, 3},           {3, 5, 0, 1, 27},
      {3, 5, 32, 3, 60},         {1280, 720, 32, 1, 1382400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " pad " +
                 std::to_string(c.pad) + " format " + std::to_string(c.pixel_format));
    // Each case has a render of its own, so no buffer from an earlier size can hide a wrong
    // length.
    ZcoreVideoRender render("u1", 0, nullptr, false);
    RecordingCallback callback;
    render.SetRenderCallback({c.pixel_format, &callback});
    rtc::scoped_refptr<webrtc::I420Buffer> picture = MakePicture(c.width, c.height, c.pad);
    render.OnFrame(FrameOf(picture));
    ASSERT_EQ(callback.calls, 1);
    EXPECT_EQ(callback.last.length, c.length);
    EXPECT_EQ(callback.last.width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(callback.last.height, static_cast<uint32_t>(c.height));
    EXPECT_EQ(callback.last.pixelFormat, c.pixel_format);
    EXPECT_EQ(callback.last.bufferType, 0);
    if (c.pixel_format == 1) {
      EXPECT_EQ(callback.bytes, Packed(*picture));
    }
  }
}

TEST(ZcoreVideoRenderTest, PackedFormatsKeepTheirByteOrder) {
  // Studio-range pure red: R high, G and B low.
  rtc::scoped_refptr<webrtc::I420Buffer> red = webrtc::I420Buffer::Create(4, 4);
  std::fill(red->MutableDataY(), red->MutableDataY() + 16, 81);
  std::fill(red->MutableDataU(), red->MutableDataU() + 4, 90);
  std::fill(red->MutableDataV(), red->MutableDataV() + 4, 240);
  struct Case {
    int pixel_format;
    int alpha, red, blue;  // byte index of each channel in a pixel
  };
  // Format 5 lies in memory as B, G, R, A and format 3 as A, R, G, B, so the same red pixel has
  // its alpha at byte 3 or at byte 0.
  for (const Case& c : {Case{5, 3, 2, 0}, Case{3, 0, 1, 3}}) {
    SCOPED_TRACE(c.pixel_format);
    ZcoreVideoRender render("u1", 0, nullptr, false);
    RecordingCallback callback;
    render.SetRenderCallback({c.pixel_format, &callback});
    render.OnFrame(FrameOf(red));
    // 4 x 4 pixels of four bytes. The limits below leave room for rounding in the colour
    // conversion.
    ASSERT_EQ(callback.bytes.size(), 64u);
    EXPECT_EQ(callback.bytes[c.alpha], 255);
    EXPECT_GT(callback.bytes[c.red], 230);
    EXPECT_LT(callback.bytes[c.blue], 20);
  }
}

TEST(ZcoreVideoRenderTest, BufferIsReusedUntilTheSizeOrFormatChanges) {
  ZcoreVideoRender render("u1", 0, nullptr, false);
  RecordingCallback callback;
  render.SetRenderCallback({1, &callback});
  // Each frame has a new source picture, so a single address shows that the render's own buffer is
  // reused.
  for (int i = 0; i < 3; ++i) render.OnFrame(FrameOf(MakePicture(640, 360)));
  EXPECT_EQ(callback.pointers.size(), 1u);
  for (int i = 0; i < 3; ++i) render.OnFrame(FrameOf(MakePicture(1280, 720)));
  EXPECT_EQ(callback.calls, 6);
  EXPECT_EQ(callback.pointers.size(), 2u);
  EXPECT_EQ(callback.last.length, 1382400u);
  // Same size, four bytes a pixel instead of one and a half: a new buffer
  // of the new length, not a write past the old one.
  render.SetRenderCallback({5, &callback});
  render.OnFrame(FrameOf(MakePicture(1280, 720)));
  EXPECT_EQ(callback.last.length, 1280u * 720 * 4);
  EXPECT_EQ(callback.pointers.size(), 3u);
}

TEST(ZcoreVideoRenderTest, RotationIndexTimestampAndStreamType) {
  struct Case {
    webrtc::VideoRotation rotation;
    int32_t index;
  };
  const Case cases[] = {{webrtc::kVideoRotation_0, 0},
                        {webrtc::kVideoRotation_90, 1},
                        {webrtc::kVideoRotation_180, 2},
                        {webrtc::kVideoRotation_270, 3}};
  ZcoreVideoRender render("u7", 2, nullptr, false);
  RecordingCallback callback;
  render.SetRenderCallback({1, &callback});
  for (const Case& c : cases) {
    // The frame carries microseconds and the record milliseconds: 123456789 becomes 123456, with
    // the rest cut off.
    render.OnFrame(FrameOf(MakePicture(8, 6), c.rotation, 123456789));
    EXPECT_EQ(callback.last.rotation, c.index);
    EXPECT_EQ(callback.last.timestamp, 123456);
    EXPECT_EQ(callback.last_user, "u7");
    EXPECT_EQ(callback.last_stream_type, 2);
  }
}

TEST(ZcoreVideoRenderTest, OtherPixelFormatsAreDeliveredWithoutPixels) {
  ZcoreVideoRender render("u1", 0, nullptr, false);
  RecordingCallback callback;
  render.SetRenderCallback({1, &callback});
  render.OnFrame(FrameOf(MakePicture(16, 16)));
  // The first frame left a converted buffer behind; switching to a format without conversion must
  // clear pointer and length, while the size follows the new frame.
  render.SetRenderCallback({2, &callback});
  render.OnFrame(FrameOf(MakePicture(32, 18)));
  ASSERT_EQ(callback.calls, 2);
  EXPECT_EQ(callback.last.data, nullptr);
  EXPECT_EQ(callback.last.length, 0u);
  EXPECT_EQ(callback.last.width, 32u);
  EXPECT_EQ(callback.last.height, 18u);
}

TEST(ZcoreVideoRenderTest, ViewGetsEveryFrameAndNoCallbackMeansNoConversion) {
  cricket::FakeVideoSinkForTest view;
  ZcoreVideoRender render("me", 0, &view, true);
  EXPECT_TRUE(render.IsPreview());
  rtc::scoped_refptr<webrtc::I420Buffer> picture = MakePicture(32, 18);
  render.OnFrame(FrameOf(picture));
  ASSERT_EQ(view.frames, 1);
  // The same buffer object arrives, not a copy, so the view is served without conversion.
  EXPECT_EQ(view.last_frame->video_frame_buffer().get(), picture.get());
  RecordingCallback callback;
  render.SetRenderCallback({1, &callback});
  render.SetView(nullptr);
  render.OnFrame(FrameOf(picture));
  EXPECT_EQ(view.frames, 1);
  EXPECT_EQ(callback.calls, 1);
  ZcoreVideoRender remote("u1", 0, nullptr, false);
  EXPECT_FALSE(remote.IsPreview());
}

TEST(MirelVideoRenderMgrTest, KeysCallbacksAndRemoval) {
  EXPECT_EQ(MakeUserStreamKey("u1", 0), "u1_0");
  EXPECT_EQ(MakeUserStreamKey("camera-preview", 1), "camera-preview_1");

  // No worker thread is given, so sink work would run on the calling thread; no source is attached
  // in this test.
  MirelVideoRenderMgr mgr;
  RecordingCallback callback;
  // Set before the render exists: applied when it is made.
  mgr.SetRenderCallback("u1", {1, &callback});
  ZcoreVideoRender* remote = mgr.AddRender("u1", 0, 0, nullptr, false);
  ASSERT_TRUE(remote);
  remote->OnFrame(FrameOf(MakePicture(640, 360)));
  EXPECT_EQ(callback.calls, 1);
  EXPECT_EQ(callback.last.length, 345600u);

  // A second add keeps the render and swaps only the view.
  cricket::FakeVideoSinkForTest view;
  // The returned pointer must be the same, since earlier callers may still hold it.
  EXPECT_EQ(mgr.AddRender("u1", 0, 0, &view, false), remote);
  remote->OnFrame(FrameOf(MakePicture(8, 8)));
  EXPECT_EQ(view.frames, 1);

  // A later setting reaches the user's sub-stream render too.
  ZcoreVideoRender* sub = mgr.AddRender("u1", 1, 2, nullptr, false);
  RecordingCallback other;
  // Replaces the setting for both of the user's renders; the 640 x 360 x 4 = 921600 bytes below
  // show that the new format arrived too.
  mgr.SetRenderCallback("u1", {5, &other});
  sub->OnFrame(FrameOf(MakePicture(640, 360)));
  EXPECT_EQ(other.calls, 1);
  EXPECT_EQ(other.last.length, 921600u);
  EXPECT_EQ(other.last_stream_type, 2);

  ZcoreVideoRender* local = mgr.AddRender("camera-preview", 0, 0, nullptr, true);
  // Both u1 renders were added with local false and go; camera-preview was added with local true
  // and stays.
  mgr.RemoveAllRemoteRenders();
  EXPECT_EQ(mgr.GetRender("u1", 0), nullptr);
  EXPECT_EQ(mgr.GetRender("u1", 1), nullptr);
  EXPECT_EQ(mgr.GetRender("camera-preview", 0), local);
  mgr.RemoveRender("camera-preview", 0);
  EXPECT_EQ(mgr.GetRender("camera-preview", 0), nullptr);

  // Clear forgets the settings as well.
  mgr.Clear();
  ZcoreVideoRender* again = mgr.AddRender("u1", 0, 0, nullptr, false);
  // The new u1 render has no callback, so other stays at one call.
  again->OnFrame(FrameOf(MakePicture(8, 8)));
  EXPECT_EQ(other.calls, 1);
}

// A preview waiting for its room is wired to its source by the manager; every
// way a render goes away first takes it off that source, so the source never
// delivers into a freed render (ASan: heap-use-after-free otherwise).
TEST(MirelVideoRenderMgrTest, NoRenderIsFreedWhileItsSourceHoldsIt) {
  std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
  worker->SetName("worker_thread", nullptr);
  ASSERT_TRUE(worker->Start());
  enum Removal { kClear, kRemoveRender, kDestroyManager };
  // Each round has its own camera and manager but shares the worker, which must run until the last
  // manager is gone.
  for (Removal removal : {kClear, kRemoveRender, kDestroyManager}) {
    SCOPED_TRACE(removal);
    rtc::scoped_refptr<cricket::TestPatternCapturer> camera(
        new rtc::RefCountedObject<cricket::TestPatternCapturer>(64, 36));
    auto mgr = std::make_unique<MirelVideoRenderMgr>(worker.get());
    cricket::FakeVideoSinkForTest view;
    ASSERT_TRUE(mgr->AddRender("camera-preview", 0, 0, &view, true));
    ASSERT_TRUE(mgr->AttachSource("camera-preview", 0, camera));
    ASSERT_TRUE(camera->CaptureFrame(1000));
    EXPECT_EQ(view.frames, 1);
    switch (removal) {
      case kClear:
        mgr->Clear();
        break;
      case kRemoveRender:
        mgr->RemoveRender("camera-preview", 0);
        break;
      case kDestroyManager:
        mgr.reset();
        break;
    }
    // No sink left: the capturer makes no frame at all.
    EXPECT_FALSE(camera->CaptureFrame(2000));
    EXPECT_EQ(view.frames, 1);
  }
  worker->Stop();
}

TEST(MirelVideoRenderMgrTest, AttachSourceMovesThePreviewAndDetachUnwires) {
  std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
  ASSERT_TRUE(worker->Start());
  rtc::scoped_refptr<cricket::TestPatternCapturer> first(
      new rtc::RefCountedObject<cricket::TestPatternCapturer>(64, 36));
  rtc::scoped_refptr<cricket::TestPatternCapturer> second(
      new rtc::RefCountedObject<cricket::TestPatternCapturer>(32, 18));
  MirelVideoRenderMgr mgr(worker.get());
  cricket::FakeVideoSinkForTest view;
  EXPECT_FALSE(mgr.AttachSource("camera-preview", 0, first));  // no render yet
  mgr.AddRender("camera-preview", 0, 0, &view, true);
  EXPECT_FALSE(mgr.AttachSource("camera-preview", 0, nullptr));
  ASSERT_TRUE(mgr.AttachSource("camera-preview", 0, first));
  // The preview asks for upright frames: a turned camera's frame arrives
  // turned.
  first->set_rotation(webrtc::kVideoRotation_90);
  ASSERT_TRUE(first->CaptureFrame(500));
  // The capturer makes 64x36; a quarter turn applied by the source makes that 36 wide, and the
  // rotation left to do is 0.
  EXPECT_EQ(view.last_frame->width(), 36);
  EXPECT_EQ(view.last_frame->rotation(), webrtc::kVideoRotation_0);
  ASSERT_TRUE(mgr.AttachSource("camera-preview", 0, second));
  // The first capturer lost its sink when the render moved, so it makes no frame; width 32 below
  // shows that frames now come from the second.
  EXPECT_FALSE(first->CaptureFrame(1000));
  ASSERT_TRUE(second->CaptureFrame(1000));
  EXPECT_EQ(view.last_frame->width(), 32);
  mgr.DetachSource("camera-preview", 0);
  EXPECT_FALSE(second->CaptureFrame(2000));
  mgr.DetachSource("camera-preview", 0);  // nothing attached: nothing happens
  // The manager outlives this stop, which works because its render has no source by now and Erase
  // needs no worker call.
  worker->Stop();
}

}  // namespace
}  // namespace zelk
