/*
 * Checks AudioResampler for exact pass-through, for pitch and length across rate and format
 * changes, for its output sizing and for the inputs it refuses. The tone test feeds a sine block
 * by block through one resampler, joins the output and measures its frequency by counting sign
 * changes.
 */
#include "modules/audio_effecter/ffmpeg_audio_resampler.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gtest/gtest.h"

namespace zelk {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Zero crossings per second of one channel of interleaved 16-bit audio,
// halved: the frequency of a clean tone.
double ToneFrequency(const int16_t* samples, int frames, int channels,
                     int rate) {
  // A cycle changes sign twice, and zero counts as positive. Twenty changes in 480 frames at 48000
  // Hz give 20 / 2 * 48000 / 480 = 1000 Hz.
  int crossings = 0;
  for (int i = 1; i < frames; ++i) {
    const int16_t a = samples[(i - 1) * channels];
    const int16_t b = samples[i * channels];
    if ((a < 0) != (b < 0)) ++crossings;
  }
  return crossings / 2.0 * rate / frames;
}

TEST(AudioResamplerTest, SameFormatAndRateIsBitExact) {
  AudioResampler resampler(AV_SAMPLE_FMT_S16, 48000, 1, AV_SAMPLE_FMT_S16,
                           48000, 1);
  ASSERT_TRUE(resampler.IsReady());
  std::vector<int16_t> in(480);
  // Runs from -9000 to 479 * 37 - 9000 = 8723, inside the 16-bit range and with both signs.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(i * 37 - 9000);
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(in.data())};
  std::vector<uint8_t> out(resampler.OutputBytes(960));
  ASSERT_EQ(960u, out.size());
  ASSERT_EQ(960, resampler.Convert(planes, 960, out.data()));
  EXPECT_EQ(0, std::memcmp(in.data(), out.data(), 960));
}

struct RateCase {
  AVSampleFormat in_format;
  int in_rate;
  int channels;
  int out_rate;
};

class AudioResamplerRateTest : public ::testing::TestWithParam<RateCase> {};

// A 1 kHz tone keeps its pitch and its length through any rate and format
// change; planar float input comes out interleaved 16-bit.
TEST_P(AudioResamplerRateTest, ToneKeepsPitchAndLength) {
  const RateCase c = GetParam();
  AudioResampler resampler(c.in_format, c.in_rate, c.channels,
                           AV_SAMPLE_FMT_S16, c.out_rate, c.channels);
  ASSERT_TRUE(resampler.IsReady());
  // 10 ms, cut to whole frames: 22050 Hz gives 220, so fifty blocks are slightly less than half a
  // second there. The length check below has room for that.
  const int in_frames = c.in_rate / 100;
  const bool planar = av_sample_fmt_is_planar(c.in_format);
  const int in_bytes_per_sample = av_get_bytes_per_sample(c.in_format);
  // Planar formats get one buffer per channel; interleaved ones get a single buffer wide enough
  // for all channels.
  std::vector<std::vector<uint8_t>> planes(
      planar ? c.channels : 1,
      std::vector<uint8_t>(in_frames * in_bytes_per_sample *
                           (planar ? 1 : c.channels)));
  std::vector<int16_t> out;
  // Runs on across blocks to keep the phase of the sine continuous; 220 frames at 22050 Hz do not
  // hold a whole number of cycles, so restarting would put a jump at the block edge.
  int64_t n = 0;
  for (int block = 0; block < 50; ++block) {
    for (int i = 0; i < in_frames; ++i, ++n) {
      const double v = 0.5 * std::sin(2 * kPi * 1000.0 * n / c.in_rate);
      for (int ch = 0; ch < c.channels; ++ch) {
        const int plane = planar ? ch : 0;
        // Interleaved samples lie channel by channel within a frame: frame 3, channel 1 of stereo
        // is index 7.
        const int index = planar ? i : i * c.channels + ch;
        if (c.in_format == AV_SAMPLE_FMT_FLTP || c.in_format == AV_SAMPLE_FMT_FLT) {
          reinterpret_cast<float*>(planes[plane].data())[index] = static_cast<float>(v);
        } else {
          reinterpret_cast<int16_t*>(planes[plane].data())[index] =
              static_cast<int16_t>(v * 32767);
        }
      }
    }
    std::vector<const uint8_t*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    const int in_bytes = in_frames * in_bytes_per_sample * c.channels;
    std::vector<uint8_t> block_out(resampler.OutputBytes(in_bytes));
    // Integer division rounded up by adding the divisor less one: 220 frames from 22050 to 48000
    // Hz are 478.9, so 479.
    const int64_t want_frames =
        (static_cast<int64_t>(in_frames) * c.out_rate + c.in_rate - 1) / c.in_rate;
    EXPECT_EQ(static_cast<size_t>(want_frames * 2 * c.channels), block_out.size());
    const int bytes = resampler.Convert(pointers.data(), in_bytes, block_out.data());
    ASSERT_GE(bytes, 0);
    // A block may come out shorter than its room, because the filter delays part of it; the total
    // is checked after the loop.
    ASSERT_LE(bytes, static_cast<int>(block_out.size()));
    const int16_t* s = reinterpret_cast<const int16_t*>(block_out.data());
    out.insert(out.end(), s, s + bytes / 2);
  }
  const int out_frames = static_cast<int>(out.size()) / c.channels;
  // Half a second in, less what the filter still holds.
  EXPECT_NEAR(c.out_rate / 2, out_frames, c.out_rate / 100);
  // Skip the filter's start.
  const int skip = c.out_rate / 50;
  for (int ch = 0; ch < c.channels; ++ch) {
    // The pointer starts at the channel's own sample and ToneFrequency steps by whole frames. One
    // miscounted crossing shifts the result by about 1 Hz, well within the 15 allowed.
    EXPECT_NEAR(1000.0,
                ToneFrequency(out.data() + skip * c.channels + ch,
                              out_frames - skip, c.channels, c.out_rate),
                15.0);
  }
}

// Covers rates going up and down, mono and stereo, and float and 16-bit input in both planar and
// interleaved form.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioResamplerRateTest,
    ::testing::Values(RateCase{AV_SAMPLE_FMT_FLTP, 44100, 2, 48000},
                      RateCase{AV_SAMPLE_FMT_FLTP, 48000, 1, 44100},
                      RateCase{AV_SAMPLE_FMT_S16, 48000, 1, 16000},
                      RateCase{AV_SAMPLE_FMT_S16, 16000, 2, 48000},
                      RateCase{AV_SAMPLE_FMT_FLT, 32000, 2, 48000},
                      RateCase{AV_SAMPLE_FMT_S16P, 22050, 2, 48000}));

TEST(AudioResamplerTest, OutputBytesRoundsUp) {
  AudioResampler resampler(AV_SAMPLE_FMT_FLTP, 44100, 2, AV_SAMPLE_FMT_S16,
                           48000, 2);
  // 441 frames of two float channels → 480 frames of two 16-bit channels.
  EXPECT_EQ(480 * 2 * 2, resampler.OutputBytes(441 * 2 * 4));
  // One frame still needs two at the higher rate.
  EXPECT_EQ(2 * 2 * 2, resampler.OutputBytes(1 * 2 * 4));
}

// A zero rate makes the set-up fail, so Convert stops at the null context. With AV_SAMPLE_FMT_NONE
// the context exists, but a sample has no byte size, so InputSamples returns -1 and Convert gives
// the same code.
TEST(AudioResamplerTest, UnusableFormatsAreRefused) {
  struct Case {
    AVSampleFormat in_format;
    int in_rate;
    int out_rate;
    bool ready;
  } cases[] = {{AV_SAMPLE_FMT_S16, 0, 48000, false},
               {AV_SAMPLE_FMT_S16, 48000, 0, false},
               // libswresample takes it; Convert cannot size its input.
               {AV_SAMPLE_FMT_NONE, 48000, 48000, true}};
  for (const Case& c : cases) {
    AudioResampler resampler(c.in_format, c.in_rate, 1, AV_SAMPLE_FMT_S16,
                             c.out_rate, 1);
    EXPECT_EQ(c.ready, resampler.IsReady());
    int16_t in[160] = {0};
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(in)};
    uint8_t out[2000];
    EXPECT_EQ(AudioResampler::kNotSetUp, resampler.Convert(planes, 320, out));
  }
}

// LayoutFor takes zero channels as stereo, so the refusal comes from the channel test in
// InputSamples, which also keeps the division by the channel count from running.
TEST(AudioResamplerTest, UnusableChannelCountIsRefused) {
  AudioResampler resampler(AV_SAMPLE_FMT_S16, 48000, 0, AV_SAMPLE_FMT_S16,
                           48000, 1);
  int16_t in[480] = {0};
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(in)};
  uint8_t out[2000];
  EXPECT_EQ(AudioResampler::kNotSetUp, resampler.Convert(planes, 960, out));
}

}  // namespace
}  // namespace zelk
