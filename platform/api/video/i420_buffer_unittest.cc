#include "api/video/i420_buffer.h"

#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

// A 4x2 picture whose luma values name their position: row * 10 + column.
rtc::scoped_refptr<I420Buffer> PatternBuffer() {
  rtc::scoped_refptr<I420Buffer> buffer = I420Buffer::Create(4, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) buffer->MutableDataY()[y * buffer->StrideY() + x] = y * 10 + x;
  }
  for (int x = 0; x < 2; ++x) {
    buffer->MutableDataU()[x] = 100 + x;
    buffer->MutableDataV()[x] = 200 + x;
  }
  return buffer;
}

std::vector<int> Luma(const I420BufferInterface& buffer) {
  std::vector<int> values;
  for (int y = 0; y < buffer.height(); ++y) {
    for (int x = 0; x < buffer.width(); ++x) values.push_back(buffer.DataY()[y * buffer.StrideY() + x]);
  }
  return values;
}

struct MirrorCase {
  int32_t type;
  std::vector<int> luma;
  std::vector<int> u;
};

class RotateAndMirrorTest : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(RotateAndMirrorTest, GivesExactPixels) {
  const MirrorCase& c = GetParam();
  rtc::scoped_refptr<I420Buffer> out = I420Buffer::RotateAndMirror(*PatternBuffer(), c.type);
  ASSERT_EQ(out->width(), 4);
  ASSERT_EQ(out->height(), 2);
  EXPECT_EQ(Luma(*out), c.luma);
  EXPECT_EQ((std::vector<int>{out->DataU()[0], out->DataU()[1]}), c.u);
}

INSTANTIATE_TEST_SUITE_P(
    Types, RotateAndMirrorTest,
    ::testing::Values(MirrorCase{0, {0, 1, 2, 3, 10, 11, 12, 13}, {100, 101}},
                      MirrorCase{1, {3, 2, 1, 0, 13, 12, 11, 10}, {101, 100}},
                      MirrorCase{2, {10, 11, 12, 13, 0, 1, 2, 3}, {100, 101}},
                      MirrorCase{3, {13, 12, 11, 10, 3, 2, 1, 0}, {101, 100}},
                      MirrorCase{5, {0, 1, 2, 3, 10, 11, 12, 13}, {100, 101}}));

TEST(I420BufferTest, RotateBy90SwapsSides) {
  rtc::scoped_refptr<I420Buffer> out = I420Buffer::Rotate(*PatternBuffer(), kVideoRotation_90);
  ASSERT_EQ(out->width(), 2);
  ASSERT_EQ(out->height(), 4);
  // Clockwise: the bottom-left pixel becomes the top-left one.
  EXPECT_EQ(Luma(*out), (std::vector<int>{10, 0, 11, 1, 12, 2, 13, 3}));
}

TEST(I420BufferTest, SetBlackGivesVideoBlack) {
  rtc::scoped_refptr<I420Buffer> buffer = I420Buffer::Create(6, 3);
  I420Buffer::SetBlack(buffer.get());
  EXPECT_EQ(buffer->DataY()[17], 0);
  EXPECT_EQ(buffer->DataU()[buffer->StrideU() + 2], 128);
  EXPECT_EQ(buffer->DataV()[0], 128);
  EXPECT_EQ(buffer->ChromaWidth(), 3);
  EXPECT_EQ(buffer->ChromaHeight(), 2);
}

TEST(I420BufferTest, CropOutsideSourceIsRefused) {
  rtc::scoped_refptr<I420Buffer> src = I420Buffer::Create(32, 16);
  rtc::scoped_refptr<I420Buffer> dst = I420Buffer::Create(8, 8);
  EXPECT_FALSE(dst->CropAndScaleFrom(*src, 20, 0, 16, 16));
  EXPECT_FALSE(dst->CropAndScaleFrom(*src, -2, 0, 8, 8));
  EXPECT_FALSE(dst->CropAndScaleFrom(*src, 0, 0, 0, 8));
  EXPECT_TRUE(dst->CropAndScaleFrom(*src, 16, 0, 16, 16));
}

TEST(I420BufferTest, ScaleKeepsFlatColour) {
  rtc::scoped_refptr<I420Buffer> src = I420Buffer::Create(64, 36);
  src->InitializeData();
  std::fill(src->MutableDataY(), src->MutableDataY() + 64 * 36, 77);
  rtc::scoped_refptr<VideoFrameBuffer> scaled = src->Scale(32, 18);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width(), 32);
  EXPECT_EQ(scaled->height(), 18);
  EXPECT_EQ(scaled->GetI420()->DataY()[5 * scaled->GetI420()->StrideY() + 7], 77);
}

}  // namespace
}  // namespace webrtc
