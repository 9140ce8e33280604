#include "modules/audio_mixer/audio_mixer_impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace webrtc {
namespace {

// Hands out a block of one value per call, or a chosen result.
class FakeSource : public AudioMixer::Source {
 public:
  FakeSource(int ssrc, int preferred_rate, size_t channels, int16_t value)
      : ssrc_(ssrc), preferred_rate_(preferred_rate), channels_(channels), value_(value) {}

  AudioFrameInfo GetAudioFrameWithInfo(int sample_rate_hz, AudioFrame* frame) override {
    ++calls;
    asked_rate = sample_rate_hz;
    if (info != AudioFrameInfo::kNormal) return info;
    const int rate = wrong_rate ? sample_rate_hz / 2 : sample_rate_hz;
    const size_t frames = static_cast<size_t>(rate / 100);
    std::vector<int16_t> samples(frames * channels_);
    for (size_t i = 0; i < frames; ++i) {
      for (size_t c = 0; c < channels_; ++c) {
        samples[i * channels_ + c] =
            per_channel ? static_cast<int16_t>(value_ * (c + 1)) : value_;
      }
    }
    frame->UpdateFrame(1234, samples.data(), frames, rate, AudioFrame::kNormalSpeech, vad,
                       channels_);
    return AudioFrameInfo::kNormal;
  }
  int Ssrc() const override { return ssrc_; }
  int PreferredSampleRate() const override { return preferred_rate_; }

  AudioFrameInfo info = AudioFrameInfo::kNormal;
  AudioFrame::VADActivity vad = AudioFrame::kVadActive;
  bool wrong_rate = false;
  bool per_channel = false;
  int calls = 0;
  int asked_rate = 0;

 private:
  const int ssrc_;
  const int preferred_rate_;
  const size_t channels_;
  const int16_t value_;
};

TEST(AudioMixerTest, NoSourcesGiveMutedSilence) {
  auto mixer = AudioMixerImpl::Create();
  AudioFrame frame;
  mixer->Mix(2, &frame);
  EXPECT_TRUE(frame.muted());
  EXPECT_EQ(48000, frame.sample_rate_hz());
  EXPECT_EQ(480u, frame.samples_per_channel());
  EXPECT_EQ(2u, frame.num_channels());
  EXPECT_EQ(AudioFrame::kVadPassive, frame.vad_activity_);
}

TEST(AudioMixerTest, AddRemoveAndDuplicates) {
  auto mixer = AudioMixerImpl::Create();
  FakeSource a(1, 48000, 1, 100);
  EXPECT_TRUE(mixer->AddSource(&a));
  EXPECT_FALSE(mixer->AddSource(&a));
  EXPECT_FALSE(mixer->AddSource(nullptr));
  EXPECT_EQ(1u, mixer->source_count());
  mixer->RemoveSource(&a);
  mixer->RemoveSource(&a);  // harmless
  EXPECT_EQ(0u, mixer->source_count());
  AudioFrame frame;
  mixer->Mix(1, &frame);
  EXPECT_EQ(0, a.calls);
}

TEST(AudioMixerTest, SingleSourcePassesUnchanged) {
  auto mixer = AudioMixerImpl::Create();
  FakeSource a(1, 48000, 1, 32000);
  mixer->AddSource(&a);
  AudioFrame frame;
  mixer->Mix(1, &frame);
  ASSERT_FALSE(frame.muted());
  for (size_t i = 0; i < 480; ++i) ASSERT_EQ(32000, frame.data()[i]);
  EXPECT_EQ(1234u, frame.timestamp_);
  EXPECT_EQ(AudioFrame::kVadActive, frame.vad_activity_);
  EXPECT_FLOAT_EQ(1.0f, mixer->limiter_gain());
}

TEST(AudioMixerTest, QuietSourcesAddExactly) {
  auto mixer = AudioMixerImpl::Create();
  FakeSource a(1, 16000, 1, 100), b(2, 16000, 1, -250), c(3, 16000, 1, 1000);
  mixer->AddSource(&a);
  mixer->AddSource(&b);
  mixer->AddSource(&c);
  AudioFrame frame;
  mixer->Mix(1, &frame);
  EXPECT_EQ(16000, frame.sample_rate_hz());
  for (size_t i = 0; i < 160; ++i) ASSERT_EQ(850, frame.data()[i]);
}

TEST(AudioMixerTest, LoudSumIsLimitedNotWrapped) {
  auto mixer = AudioMixerImpl::Create();
  FakeSource a(1, 48000, 1, 30000), b(2, 48000, 1, 30000), c(3, 48000, 1, -20000);
  mixer->AddSource(&a);
  mixer->AddSource(&b);
  AudioFrame frame;
  mixer->Mix(1, &frame);
  for (size_t i = 0; i < 480; ++i) {
    ASSERT_GT(frame.data()[i], 32000);  // positive, near full scale: no wrap
  }
  const float cut = mixer->limiter_gain();
  EXPECT_NEAR(32767.0f / 60000.0f, cut, 0.001f);
  // A sum that is less loud lets the gain rise, but only step by step.
  mixer->AddSource(&c);  // 30000 + 30000 - 20000 = 40000, still too loud
  mixer->Mix(1, &frame);
  EXPECT_GT(mixer->limiter_gain(), cut);
  EXPECT_LT(mixer->limiter_gain(), 32767.0f / 40000.0f);
  for (size_t i = 0; i < 480; ++i) ASSERT_LE(frame.data()[i], 32767);
  // Then the gain comes back gradually once the sum fits.
  mixer->RemoveSource(&b);  // 10000: fits
  float last = mixer->limiter_gain();
  for (int i = 0; i < 10; ++i) {
    mixer->Mix(1, &frame);
    EXPECT_GT(mixer->limiter_gain(), last);
    last = mixer->limiter_gain();
    EXPECT_LE(frame.data()[479], 10000);
  }
  for (int i = 0; i < 100; ++i) mixer->Mix(1, &frame);
  EXPECT_FLOAT_EQ(1.0f, mixer->limiter_gain());
  EXPECT_EQ(10000, frame.data()[0]);
}

TEST(AudioMixerTest, RateFollowsTheHighestPreference) {
  struct Case {
    int a, b, want;
  };
  const Case cases[] = {
      {8000, 16000, 16000}, {16000, 44100, 48000}, {22050, 8000, 32000}, {0, 0, 48000},
      {96000, 8000, 48000},
  };
  for (const auto& c : cases) {
    auto mixer = AudioMixerImpl::Create();
    FakeSource a(1, c.a, 1, 1), b(2, c.b, 1, 1);
    mixer->AddSource(&a);
    mixer->AddSource(&b);
    AudioFrame frame;
    mixer->Mix(1, &frame);
    EXPECT_EQ(c.want, frame.sample_rate_hz()) << c.a << "," << c.b;
    EXPECT_EQ(c.want, a.asked_rate);
    EXPECT_EQ(c.want, b.asked_rate);
    EXPECT_EQ(static_cast<size_t>(c.want / 100), frame.samples_per_channel());
  }
}

TEST(AudioMixerTest, MutedErrorAndMisbehavingSourcesAreLeftOut) {
  auto mixer = AudioMixerImpl::Create();
  FakeSource good(1, 48000, 1, 500), muted(2, 48000, 1, 9000), error(3, 48000, 1, 9000),
      wrong(4, 48000, 1, 9000);
  muted.info = AudioMixer::Source::AudioFrameInfo::kMuted;
  error.info = AudioMixer::Source::AudioFrameInfo::kError;
  wrong.wrong_rate = true;
  for (auto* s : {&good, &muted, &error, &wrong}) mixer->AddSource(s);
  AudioFrame frame;
  mixer->Mix(1, &frame);
  for (size_t i = 0; i < 480; ++i) ASSERT_EQ(500, frame.data()[i]);
  EXPECT_EQ(1, muted.calls);
  EXPECT_EQ(1, error.calls);
}

TEST(AudioMixerTest, ChannelsAreConverted) {
  auto mixer = AudioMixerImpl::Create();
  FakeSource mono(1, 48000, 1, 100), stereo(2, 48000, 2, 1000);
  stereo.per_channel = true;  // left 1000, right 2000
  mixer->AddSource(&mono);
  mixer->AddSource(&stereo);
  AudioFrame frame;
  mixer->Mix(2, &frame);
  ASSERT_EQ(2u, frame.num_channels());
  EXPECT_EQ(1100, frame.data()[0]);
  EXPECT_EQ(2100, frame.data()[1]);
  mixer->Mix(1, &frame);
  ASSERT_EQ(1u, frame.num_channels());
  EXPECT_EQ(1600, frame.data()[0]);  // 100 + mean(1000, 2000)
  mixer->Mix(0, &frame);             // refused, frame untouched
  EXPECT_EQ(1u, frame.num_channels());
}

TEST(AudioMixerTest, PassiveWhenNoSourceIsActive) {
  auto mixer = AudioMixerImpl::Create();
  FakeSource a(1, 48000, 1, 10);
  a.vad = AudioFrame::kVadPassive;
  mixer->AddSource(&a);
  AudioFrame frame;
  mixer->Mix(1, &frame);
  EXPECT_EQ(AudioFrame::kVadPassive, frame.vad_activity_);
}

TEST(AudioMixerTest, OnlyTheLoudestAreMixed) {
  auto mixer = AudioMixerImpl::Create(3);
  FakeSource a(1, 48000, 1, 100), b(2, 48000, 1, 200), c(3, 48000, 1, 300), d(4, 48000, 1, 400);
  for (FakeSource* s : {&a, &b, &c, &d}) mixer->AddSource(s);
  AudioFrame frame;
  mixer->Mix(1, &frame);
  for (size_t i = 0; i < 480; ++i) ASSERT_EQ(900, frame.data()[i]);  // the quietest left out
  d.info = AudioMixer::Source::AudioFrameInfo::kMuted;
  mixer->Mix(1, &frame);
  for (size_t i = 0; i < 480; ++i) ASSERT_EQ(600, frame.data()[i]);  // the next one comes in
  // Without a maximum every source is mixed.
  auto all = AudioMixerImpl::Create();
  d.info = AudioMixer::Source::AudioFrameInfo::kNormal;
  for (FakeSource* s : {&a, &b, &c, &d}) all->AddSource(s);
  all->Mix(1, &frame);
  EXPECT_EQ(1000, frame.data()[0]);
}

TEST(AudioMixerTest, ASourcePushedOutIsRampedOut) {
  auto mixer = AudioMixerImpl::Create(2);
  FakeSource a(1, 48000, 1, 1000), b(2, 48000, 1, 2000), c(3, 48000, 1, 3000);
  mixer->AddSource(&a);
  mixer->AddSource(&b);
  AudioFrame frame;
  mixer->Mix(1, &frame);
  EXPECT_EQ(3000, frame.data()[0]);
  mixer->AddSource(&c);  // a is now the quietest of three
  mixer->Mix(1, &frame);
  // a fades from nearly full to nothing across the block, never a step.
  EXPECT_NEAR(6000, frame.data()[0], 3);
  EXPECT_NEAR(5500, frame.data()[239], 3);
  EXPECT_EQ(5000, frame.data()[479]);
  for (size_t i = 1; i < 480; ++i) ASSERT_LE(frame.data()[i], frame.data()[i - 1]);
  mixer->Mix(1, &frame);
  for (size_t i = 0; i < 480; ++i) ASSERT_EQ(5000, frame.data()[i]);
}

}  // namespace
}  // namespace webrtc
