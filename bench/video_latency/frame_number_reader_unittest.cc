/*
 * Draws numbered test patterns and reads the numbers back, at the drawn size and after scaling,
 * then checks that pictures without a legible stripe give -1. The parameterised test takes its
 * rows from one table, in which a differing output size asks for a scaled reading.
 */
#include "bench/video_latency/frame_number_reader.h"

#include <gtest/gtest.h>

#include "api/video/i420_buffer.h"
#include "media/base/test_pattern_capturer.h"

namespace bench {
namespace {

struct ReadCase {
  int width, height;      // made at
  int out_width, out_height;  // read at (the receiver may get a scaled picture)
  int number;
};

class FrameNumberReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FrameNumberReaderTest, ReadsTheNumberThePatternSpells) {
  const ReadCase& c = GetParam();
  rtc::scoped_refptr<webrtc::I420Buffer> made =
      cricket::TestPatternCapturer::MakeFrame(c.width, c.height, c.number);
  rtc::scoped_refptr<webrtc::I420Buffer> read = made;
  if (c.out_width != c.width || c.out_height != c.height) {
    read = webrtc::I420Buffer::Create(c.out_width, c.out_height);
    read->ScaleFrom(*made);
  }
  EXPECT_EQ(c.number, ReadFrameNumber(*read));
}

// 0x8000 lights the last block alone, while 0x5555 and 0xaaaa alternate, so each block borders on
// its opposite when scaling blurs the edges. At 160x90 a block is 10 pixels wide and the stripe 4
// rows high, of which two are read.
INSTANTIATE_TEST_SUITE_P(Table, FrameNumberReaderTest,
                         ::testing::Values(ReadCase{640, 360, 640, 360, 0},
                                           ReadCase{640, 360, 640, 360, 1},
                                           ReadCase{640, 360, 640, 360, 0x8000},
                                           ReadCase{640, 360, 640, 360, 0xffff},
                                           ReadCase{1280, 720, 1280, 720, 12345},
                                           ReadCase{1280, 720, 640, 360, 0x5555},
                                           ReadCase{640, 360, 320, 180, 0xaaaa},
                                           ReadCase{640, 360, 160, 90, 777},
                                           ReadCase{320, 180, 320, 180, 4242}));

TEST(FrameNumberReaderTest2, GreyOrTinyPicturesAreUnreadable) {
  rtc::scoped_refptr<webrtc::I420Buffer> grey = webrtc::I420Buffer::Create(640, 360);
  webrtc::I420Buffer::SetBlack(grey.get());
  // 128 lies between the reader's limits of 95 and 155, so no block can be decided.
  memset(grey->MutableDataY(), 128, grey->StrideY() * grey->height());
  EXPECT_EQ(-1, ReadFrameNumber(*grey));
  // 8x8 is under the reader's minimum of 16x20, so it is refused before a pixel is read.
  rtc::scoped_refptr<webrtc::I420Buffer> tiny = cricket::TestPatternCapturer::MakeFrame(8, 8, 3);
  EXPECT_EQ(-1, ReadFrameNumber(*tiny));
}

}  // namespace
}  // namespace bench
