#include "common_video/libyuv/webrtc_libyuv.h"

#include <vector>

#include "api/video/i420_buffer.h"
#include "gtest/gtest.h"

namespace webrtc {
namespace {

VideoFrame MakeFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
  rtc::scoped_refptr<I420Buffer> buffer = I420Buffer::Create(width, height);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) buffer->MutableDataY()[r * buffer->StrideY() + c] = y;
  for (int r = 0; r < (height + 1) / 2; ++r) {
    for (int c = 0; c < (width + 1) / 2; ++c) {
      buffer->MutableDataU()[r * buffer->StrideU() + c] = u;
      buffer->MutableDataV()[r * buffer->StrideV() + c] = v;
    }
  }
  return VideoFrame(buffer, kVideoRotation_0, 0);
}

TEST(WebRtcLibyuvTest, I420OfOddSizeFillsExactlyItsBufferSize) {
  const VideoFrame frame = MakeFrame(641, 361, 10, 20, 30);
  const size_t size = CalcBufferSize(VideoType::kI420, 641, 361);
  ASSERT_EQ(size, 347603u);
  // Exactly the size: ASan reports a write past it.
  std::vector<uint8_t> out(size, 0);
  ASSERT_EQ(0, ConvertFromI420(frame, VideoType::kI420, 0, out.data()));
  EXPECT_EQ(out[641 * 361 - 1], 10);
  EXPECT_EQ(out[641 * 361], 20);
  EXPECT_EQ(out[size - 1], 30);
}

TEST(WebRtcLibyuvTest, PackedLayoutsKeepTheirByteOrder) {
  // Full-range white and black make the channel order visible through alpha.
  const VideoFrame frame = MakeFrame(4, 2, 235, 128, 128);
  struct Case {
    VideoType type;
    int alpha_index;  // where the 255 of each pixel sits
  };
  for (const Case& c : {Case{VideoType::kARGB, 3}, Case{VideoType::kBGRA, 0}}) {
    std::vector<uint8_t> out(CalcBufferSize(c.type, 4, 2), 0);
    ASSERT_EQ(out.size(), 32u);
    ASSERT_EQ(0, ConvertFromI420(frame, c.type, 0, out.data()));
    for (int p = 0; p < 8; ++p) EXPECT_EQ(out[p * 4 + c.alpha_index], 255) << p;
    EXPECT_GE(out[c.alpha_index == 3 ? 0 : 1], 250);
  }
}

TEST(WebRtcLibyuvTest, UnknownLayoutIsRefused) {
  const VideoFrame frame = MakeFrame(2, 2, 0, 0, 0);
  uint8_t out[16] = {};
  EXPECT_EQ(-1, ConvertFromI420(frame, VideoType::kUnknown, 0, out));
  EXPECT_EQ(-1, ConvertFromI420(frame, VideoType::kI420, 0, nullptr));
}

}  // namespace
}  // namespace webrtc
