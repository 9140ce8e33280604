/*
 * Drives AudioMixerSource from a single thread by pushing blocks of known samples and pulling 10
 * ms frames back. The cases cover the mix switch, the 100 ms limit, resampling, gain and the
 * preferred rate.
 */
#include "modules/audio_effecter/audio_mixer_source.h"

#include <vector>

#include "gtest/gtest.h"

namespace zelk {
namespace {

using Info = webrtc::AudioMixer::Source::AudioFrameInfo;

// A rising ramp, so that a sample's value tells which block it came from and where it stood.
std::vector<int16_t> Block(int samples, int16_t first) {
  std::vector<int16_t> v(samples);
  for (int i = 0; i < samples; ++i) v[i] = static_cast<int16_t>(first + i);
  return v;
}

TEST(AudioMixerSourceTest, DisabledSourceIsMutedAndHoldsNothing) {
  AudioMixerSource source(7, 48000, 1, true);
  auto block = Block(480, 1);
  EXPECT_EQ(0, source.PushAudio(block.data(), block.size() * 2));
  webrtc::AudioFrame frame;
  EXPECT_EQ(Info::kMuted, source.GetAudioFrameWithInfo(48000, &frame));
}

// 120 ms pushed before the first pull: the push that would pass 100 ms
// empties the buffer, so what is held is the newest audio only.
TEST(AudioMixerSourceTest, HoldsAtMostTenBlocksKeepingTheNewest) {
  AudioMixerSource source(7, 48000, 1, true);
  source.SetMixEnable(true);
  // Ten pushes fill the 4800 samples allowed. The eleventh (i = 10) would make 5280, so it empties
  // the buffer and is stored alone; the twelfth joins it. Two blocks remain, the first starting at
  // 10 * 1000.
  for (int i = 0; i < 12; ++i) {
    auto block = Block(480, static_cast<int16_t>(i * 1000));
    source.PushAudio(block.data(), block.size() * 2);
  }
  webrtc::AudioFrame frame;
  int blocks = 0;
  int16_t first = 0;
  // Ends with kMuted once less than a full block is held.
  while (source.GetAudioFrameWithInfo(48000, &frame) == Info::kNormal) {
    if (blocks == 0) first = frame.data()[0];
    ++blocks;
  }
  EXPECT_EQ(2, blocks);
  EXPECT_EQ(10000, first);
}

TEST(AudioMixerSourceTest, ResamplesToTheAskedRate) {
  AudioMixerSource source(7, 48000, 2, true);
  source.SetMixEnable(true);
  // 960 interleaved samples are 480 per channel, one 10 ms block, which becomes 160 per channel at
  // 16000 Hz.
  auto block = Block(960, 0);
  source.PushAudio(block.data(), block.size() * 2);
  webrtc::AudioFrame frame;
  ASSERT_EQ(Info::kNormal, source.GetAudioFrameWithInfo(16000, &frame));
  EXPECT_EQ(160u, frame.samples_per_channel());
  EXPECT_EQ(2u, frame.num_channels());
  EXPECT_EQ(16000, frame.sample_rate_hz());
}

TEST(AudioMixerSourceTest, GainSaturates) {
  // 0.5 * 1001 is 500.5 and rounds away from zero to 501, likewise on the negative side; 1.5 *
  // 30000 is 45000 and hits the limit.
  struct Case {
    float gain;
    int16_t in;
    int16_t out;
  } cases[] = {{0.0f, 30000, 0},      {0.5f, 1001, 501},    {0.5f, -1001, -501},
               {1.0f, 30000, 30000},  {1.5f, 30000, 32767}, {1.5f, -30000, -32768}};
  for (const Case& c : cases) {
    AudioMixerSource source(7, 48000, 1, true);
    source.SetMixEnable(true);
    source.set_gain(c.gain);
    std::vector<int16_t> block(480, c.in);
    source.PushAudio(block.data(), block.size() * 2);
    webrtc::AudioFrame frame;
    ASSERT_EQ(Info::kNormal, source.GetAudioFrameWithInfo(48000, &frame));
    EXPECT_EQ(c.out, frame.data()[0]) << "gain " << c.gain << " on " << c.in;
  }
}

TEST(AudioMixerSourceTest, SendSourcePrefersTheMicrophoneRate) {
  AudioMixerSource send(7, 48000, 1, true);
  AudioMixerSource play(8, 48000, 1, false);
  send.SetMicSampleRate(16000);
  play.SetMicSampleRate(16000);
  EXPECT_EQ(16000, send.PreferredSampleRate());
  EXPECT_EQ(48000, play.PreferredSampleRate());
}

}  // namespace
}  // namespace zelk
