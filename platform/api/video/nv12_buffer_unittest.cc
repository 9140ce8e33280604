#include "api/video/nv12_buffer.h"

#include "api/video/i420_buffer.h"
#include "gtest/gtest.h"

namespace webrtc {
namespace {

TEST(NV12BufferTest, RoundTripThroughI420KeepsPixels) {
  rtc::scoped_refptr<I420Buffer> i420 = I420Buffer::Create(16, 8);
  for (int i = 0; i < 16 * 8; ++i) i420->MutableDataY()[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 8 * 4; ++i) {
    i420->MutableDataU()[i] = static_cast<uint8_t>(50 + i);
    i420->MutableDataV()[i] = static_cast<uint8_t>(150 + i);
  }
  rtc::scoped_refptr<NV12Buffer> nv12 = NV12Buffer::Copy(*i420);
  EXPECT_EQ(nv12->type(), VideoFrameBuffer::Type::kNV12);
  EXPECT_EQ(nv12->DataUV()[0], 50);
  EXPECT_EQ(nv12->DataUV()[1], 150);
  rtc::scoped_refptr<I420BufferInterface> back = nv12->ToI420();
  ASSERT_TRUE(back);
  for (int i = 0; i < 16 * 8; ++i) ASSERT_EQ(back->DataY()[i], i420->DataY()[i]);
  for (int i = 0; i < 8 * 4; ++i) {
    ASSERT_EQ(back->DataU()[i], i420->DataU()[i]);
    ASSERT_EQ(back->DataV()[i], i420->DataV()[i]);
  }
}

TEST(NV12BufferTest, CropAndScaleStaysNv12) {
  rtc::scoped_refptr<NV12Buffer> nv12 = NV12Buffer::Create(32, 16);
  nv12->InitializeData();
  rtc::scoped_refptr<VideoFrameBuffer> out = nv12->CropAndScale(8, 0, 16, 16, 8, 8);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->type(), VideoFrameBuffer::Type::kNV12);
  EXPECT_EQ(out->width(), 8);
  EXPECT_FALSE(nv12->CropAndScale(24, 0, 16, 16, 8, 8));
}

}  // namespace
}  // namespace webrtc
