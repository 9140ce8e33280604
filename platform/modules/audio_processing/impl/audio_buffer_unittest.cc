#include "modules/audio_processing/impl/audio_buffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace webrtc {
namespace {

TEST(AudioBufferTest, InterleavedRoundTripAndSaturation) {
  AudioBuffer buffer(16000, 2);
  ASSERT_EQ(buffer.num_frames(), 160u);
  std::vector<int16_t> in(320);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<int16_t>(i % 2 ? -static_cast<int>(i) : static_cast<int>(i));
  const StreamConfig config(16000, 2);
  buffer.CopyFrom(in.data(), config);
  EXPECT_EQ(buffer.channels()[0][3], 6.0f);
  EXPECT_EQ(buffer.channels()[1][3], -7.0f);
  std::vector<int16_t> out(320);
  buffer.CopyTo(config, out.data());
  EXPECT_EQ(in, out);

  buffer.channels()[0][0] = 1e6f;
  buffer.channels()[1][0] = -1e6f;
  buffer.CopyTo(config, out.data());
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
}

TEST(AudioBufferTest, FloatScaleAndMonoDownmix) {
  AudioBuffer buffer(8000, 2);
  std::vector<float> left(80, 0.5f), right(80, -0.25f);
  const float* src[] = {left.data(), right.data()};
  buffer.CopyFrom(src, StreamConfig(8000, 2));
  EXPECT_EQ(buffer.channels()[0][0], 16384.0f);
  std::vector<float> mono(80);
  float* dst[] = {mono.data()};
  buffer.CopyTo(StreamConfig(8000, 1), dst);
  EXPECT_FLOAT_EQ(mono[10], 0.125f);
}

TEST(AudioBufferTest, NanAndInfinityBecomeSilenceAndFullScale) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  AudioBuffer buffer(8000, 1);
  std::vector<float> in(80, 0.0f);
  in[0] = nan;
  in[1] = inf;
  in[2] = -inf;
  const float* src[] = {in.data()};
  buffer.CopyFrom(src, StreamConfig(8000, 1));
  EXPECT_EQ(buffer.channels()[0][0], 0.0f);
  EXPECT_EQ(buffer.channels()[0][1], 32768.0f);
  EXPECT_EQ(buffer.channels()[0][2], -32768.0f);

  // A processor that left a NaN behind: both output paths give silence.
  buffer.channels()[0][3] = nan;
  std::vector<float> out(80, 1.0f);
  float* dst[] = {out.data()};
  buffer.CopyTo(StreamConfig(8000, 1), dst);
  EXPECT_EQ(out[3], 0.0f);
  std::vector<int16_t> pcm(80, 1);
  buffer.CopyTo(StreamConfig(8000, 1), pcm.data());
  EXPECT_EQ(pcm[3], 0);
  EXPECT_EQ(pcm[1], 32767);
}

}  // namespace
}  // namespace webrtc
