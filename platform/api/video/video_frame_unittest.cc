#include "api/video/video_frame.h"

#include "api/video/encoded_image.h"
#include "api/video/i420_buffer.h"
#include "gtest/gtest.h"

namespace webrtc {
namespace {

TEST(VideoFrameTest, BuilderCarriesMetadata) {
  VideoFrame frame = VideoFrame::Builder()
                         .set_video_frame_buffer(I420Buffer::Create(320, 180))
                         .set_timestamp_us(123456)
                         .set_timestamp_rtp(9000)
                         .set_rotation(kVideoRotation_90)
                         .set_id(7)
                         .build();
  EXPECT_EQ(frame.width(), 320);
  EXPECT_EQ(frame.height(), 180);
  EXPECT_EQ(frame.size(), 320u * 180u);
  EXPECT_EQ(frame.render_time_ms(), 123);
  EXPECT_EQ(frame.timestamp(), 9000u);
  EXPECT_EQ(frame.rotation(), kVideoRotation_90);
  EXPECT_EQ(frame.id(), 7);
  EXPECT_FALSE(frame.is_texture());
}

TEST(VideoFrameTest, UpdateRectDefaultsToWholeFrame) {
  VideoFrame frame(I420Buffer::Create(64, 32), kVideoRotation_0, 0);
  EXPECT_FALSE(frame.has_update_rect());
  EXPECT_EQ(frame.update_rect(), (VideoFrame::UpdateRect{0, 0, 64, 32}));
  frame.clear_update_rect();
  EXPECT_TRUE(frame.update_rect().IsEmpty());
}

TEST(EncodedImageTest, SizeNeverPassesBuffer) {
  EncodedImage image;
  image.SetEncodedData(EncodedImageBuffer::Create(100));
  EXPECT_EQ(image.size(), 100u);
  image.set_size(40);
  EXPECT_EQ(image.size(), 40u);
  EXPECT_EQ(image.capacity(), 100u);
  EXPECT_DEATH(image.set_size(101), "size");
}

}  // namespace
}  // namespace webrtc
