#include "modules/audio_processing/impl/audio_buffer.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace webrtc
