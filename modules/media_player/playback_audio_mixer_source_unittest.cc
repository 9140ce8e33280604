/*
 * Tests the playback source against a provider that plays back a script of read sizes. Input and
 * output are mono 16-bit at 48000 Hz unless a test changes the rate, so a block is 480 samples and
 * a full read 960 bytes. The source turns its first block into silence, which is why tests that
 * look at sample values pull once before checking.
 */
#include "modules/media_player/playback_audio_mixer_source.h"

#include <deque>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "gtest/gtest.h"

namespace zelk {
namespace {

using Info = webrtc::AudioMixer::Source::AudioFrameInfo;

// Hands out scripted reads of 16-bit mono samples of a constant value.
class ScriptedProvider : public MediaPlayerAudioProvider {
 public:
  // Each entry: samples to hand out on that read (-1: an error code).
  std::deque<int> reads;
  int16_t value = 1000;
  // Takes effect once the script is used up, so a test can set it before the first pull.
  bool finished = false;
  int32_t ReadAudio(uint8_t** buffers, int samples) override {
    if (reads.empty()) return 0;
    const int n = reads.front();
    reads.pop_front();
    if (n < 0) return n;
    const int count = std::min(n, samples);
    int16_t* out = reinterpret_cast<int16_t*>(buffers[0]);
    for (int i = 0; i < count; ++i) out[i] = value;
    // The source expects bytes, not samples; 480 samples give 960, a full block.
    return count * 2;
  }
  bool IsFinished() override { return finished && reads.empty(); }
};

// The sync fix is off, so the number of blocks read per pull doesn't depend on how fast the test
// runs.
std::unique_ptr<PlaybackAudioMixerSource> Make(ScriptedProvider* provider) {
  return std::make_unique<PlaybackAudioMixerSource>(7, 48000, 1, AV_SAMPLE_FMT_S16, 48000, false,
                                                    provider);
}

// Tells real samples from padding, since the scripted value is not zero.
int NonZero(const webrtc::AudioFrame& frame) {
  int n = 0;
  for (size_t i = 0; i < frame.total_samples(); ++i) n += frame.data()[i] != 0;
  return n;
}

TEST(PlaybackAudioMixerSourceTest, NotInitialisedWithoutAudio) {
  ScriptedProvider provider;
  // A rate and channel count of 0 make the constructor return early.
  PlaybackAudioMixerSource source(7, 0, 0, AV_SAMPLE_FMT_S16, 48000, false, &provider);
  EXPECT_FALSE(source.initialized());
}

TEST(PlaybackAudioMixerSourceTest, FirstBlockIsSilenceThenTheSamples) {
  ScriptedProvider provider;
  // The first 480 samples are consumed but come out as zeros; the second 480 are heard.
  provider.reads = {480, 480, 480};
  auto source = Make(&provider);
  webrtc::AudioFrame frame;
  ASSERT_EQ(Info::kNormal, source->GetAudioFrameWithInfo(48000, &frame));
  EXPECT_EQ(0, NonZero(frame));
  ASSERT_EQ(Info::kNormal, source->GetAudioFrameWithInfo(48000, &frame));
  EXPECT_EQ(480, NonZero(frame));
}

// A read shorter than a block (an underrun) keeps its samples, the rest of
// the block silent.
TEST(PlaybackAudioMixerSourceTest, ShortReadKeepsItsSamples) {
  ScriptedProvider provider;
  // The 200 samples arrive as 400 bytes, less than 960, and are padded with 280 zeros. The third
  // read must start on a fresh block, hence 480 afterwards.
  provider.reads = {480, 200, 480};
  auto source = Make(&provider);
  webrtc::AudioFrame frame;
  source->GetAudioFrameWithInfo(48000, &frame);  // the silent first block
  ASSERT_EQ(Info::kNormal, source->GetAudioFrameWithInfo(48000, &frame));
  EXPECT_EQ(200, NonZero(frame));
  ASSERT_EQ(Info::kNormal, source->GetAudioFrameWithInfo(48000, &frame));
  EXPECT_EQ(480, NonZero(frame));
}

TEST(PlaybackAudioMixerSourceTest, FinishedProviderEndsOnce) {
  ScriptedProvider provider;
  provider.reads = {480};
  provider.finished = true;
  auto source = Make(&provider);
  webrtc::AudioFrame frame;
  EXPECT_EQ(Info::kNormal, source->GetAudioFrameWithInfo(48000, &frame));
  // The script is empty and finished is set, so ReadSamples returns kFinished. That pull reports
  // an error once, and later ones are muted.
  EXPECT_EQ(Info::kError, source->GetAudioFrameWithInfo(48000, &frame));
  EXPECT_TRUE(source->finished());
  EXPECT_EQ(Info::kMuted, source->GetAudioFrameWithInfo(48000, &frame));
  source->ClearFinished();
  provider.reads = {480};
  // The block is accepted again after ClearFinished, without building a new source.
  EXPECT_EQ(Info::kNormal, source->GetAudioFrameWithInfo(48000, &frame));
}

TEST(PlaybackAudioMixerSourceTest, RateChangeReformatsTheSendSource) {
  ScriptedProvider provider;
  // Ten reads leave spare input in case the resampler needs more than one block to fill 441
  // samples.
  for (int i = 0; i < 10; ++i) provider.reads.push_back(480);
  auto source = Make(&provider);
  auto send = std::make_shared<SendAudioMixerSource>(7, 48000, 1, true);
  send->SetMixEnable(true);
  source->SetSendSource(send);
  webrtc::AudioFrame frame;
  source->GetAudioFrameWithInfo(48000, &frame);
  ASSERT_EQ(Info::kNormal, source->GetAudioFrameWithInfo(44100, &frame));
  EXPECT_EQ(441u, frame.samples_per_channel());
  EXPECT_EQ(44100, send->sample_rate());
}

TEST(PlaybackAudioMixerSourceTest, GainTable) {
  struct Case {
    float gain;
    int16_t in;
    // The last case saturates: 30000 * 1.5 = 45000 is clipped to 32767 instead of wrapping.
    int16_t out;
  } cases[] = {{0.0f, 1000, 0}, {0.5f, 1000, 500}, {1.0f, 1000, 1000}, {1.5f, 30000, 32767}};
  for (const Case& c : cases) {
    ScriptedProvider provider;
    provider.value = c.in;
    provider.reads = {480, 480};
    auto source = Make(&provider);
    source->set_gain(c.gain);
    webrtc::AudioFrame frame;
    source->GetAudioFrameWithInfo(48000, &frame);
    ASSERT_EQ(Info::kNormal, source->GetAudioFrameWithInfo(48000, &frame));
    EXPECT_EQ(c.out, frame.data()[100]) << c.gain;
  }
}

TEST(PlaybackAudioMixerSourceTest, PausedAndStoppedAreMuted) {
  ScriptedProvider provider;
  provider.reads = {480, 480, 480};
  auto source = Make(&provider);
  webrtc::AudioFrame frame;
  source->SetPause(true);
  // A muted pull takes no entry from the script.
  EXPECT_EQ(Info::kMuted, source->GetAudioFrameWithInfo(48000, &frame));
  source->SetPause(false);
  EXPECT_EQ(Info::kNormal, source->GetAudioFrameWithInfo(48000, &frame));
  // Unlike a pause, a stop has no call that takes it back.
  source->SetStopped();
  EXPECT_EQ(Info::kMuted, source->GetAudioFrameWithInfo(48000, &frame));
}

}  // namespace
}  // namespace zelk
