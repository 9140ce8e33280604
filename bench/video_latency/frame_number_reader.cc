/*
 * Averages the luma over a patch of each of the 16 blocks and sets the matching bit, giving up on
 * the whole number when one patch is undecided.
 */
#include "bench/video_latency/frame_number_reader.h"

#include <algorithm>

namespace bench {

int ReadFrameNumber(const webrtc::I420BufferInterface& frame) {
  const int width = frame.width();
  const int height = frame.height();
  if (width < 16 || height < 20) return -1;
  // The middle half of each block, in both directions, away from the edges
  // the codec blurs.
  const int stripe = height / 20;
  // At 640x360 the stripe is 18 rows high and rows 346 to 355 are read; bit 0 covers columns 10 to
  // 29.
  const int y0 = height - stripe + stripe / 4;
  const int y1 = std::max(y0 + 1, height - stripe / 4);
  int number = 0;
  for (int bit = 0; bit < 16; ++bit) {
    const int x0 = (4 * bit + 1) * width / 64;
    const int x1 = std::max(x0 + 1, (4 * bit + 3) * width / 64);
    long sum = 0;
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = frame.DataY() + y * frame.StrideY();
      for (int x = x0; x < x1; ++x) sum += row[x];
    }
    const long mean = sum / ((y1 - y0) * (x1 - x0));
    if (mean > 95 && mean < 155) return -1;
    if (mean >= 155) number |= 1 << bit;
  }
  return number;
}

}  // namespace bench
