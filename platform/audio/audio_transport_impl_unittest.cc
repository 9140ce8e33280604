/*
 * Drives AudioTransportImpl the way an audio device would, with a real mixer and small fakes
 * around it. Capture tests push blocks of known samples into RecordedDataIsAvailable and inspect
 * the frames that reach a recording sender; the playout test registers a constant source with the
 * mixer and reads the device buffer. Everything runs synchronously on the test thread, so results
 * can be checked as soon as a call returns. Audio processing is null throughout, which leaves the
 * sample values predictable.
 */
#include "audio/audio_transport_impl.h"

#include <cmath>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "modules/audio_mixer/audio_mixer_impl.h"

namespace webrtc {
namespace {

// Keeps ownership of each frame in arrival order, so tests can compare contents, timestamps and
// even frame addresses after the call.
class RecordingSender : public AudioSender {
 public:
  void SendAudioData(std::unique_ptr<AudioFrame> frame) override {
    frames.push_back(std::move(frame));
  }
  std::vector<std::unique_ptr<AudioFrame>> frames;
};

// Halves every block and passes it on at once.
class HalvingProcessor : public AudioFrameProcessor {
 public:
  void Process(std::unique_ptr<AudioFrame> frame) override {
    ++processed;
    int16_t* data = frame->mutable_data();
    for (size_t i = 0; i < frame->total_samples(); ++i) data[i] = static_cast<int16_t>(data[i] / 2);
    // Calling the sink from inside Process re-enters the transport during RecordedDataIsAvailable,
    // which works only while the transport holds no lock around Process.
    if (sink_) sink_(std::move(frame));
  }
  // Passing nullptr leaves sink_ empty, which is how has_sink() shows that the transport has
  // detached.
  void SetSink(OnAudioFrameCallback sink) override { sink_ = std::move(sink); }
  int processed = 0;
  bool has_sink() const { return static_cast<bool>(sink_); }

 private:
  OnAudioFrameCallback sink_;
};

// Mixer input that fills each 10 ms request with one mono value at whatever rate the mixer asks
// for, so the expected output level is known without tracking time.
class ConstantSource : public AudioMixer::Source {
 public:
  explicit ConstantSource(int16_t value) : value_(value) {}
  AudioFrameInfo GetAudioFrameWithInfo(int rate, AudioFrame* frame) override {
    // UpdateFrame is given the sample count per channel; with one channel that equals the vector's
    // size, for example 480 at 48000 Hz.
    std::vector<int16_t> samples(static_cast<size_t>(rate / 100), value_);
    frame->UpdateFrame(0, samples.data(), samples.size(), rate, AudioFrame::kNormalSpeech,
                       AudioFrame::kVadActive, 1);
    return AudioFrameInfo::kNormal;
  }
  int Ssrc() const override { return 1; }
  int PreferredSampleRate() const override { return 48000; }

 private:
  const int16_t value_;
};

// One 10 ms interleaved block in which each channel holds the same value, so downmixing stereo to
// mono leaves the level unchanged.
std::vector<int16_t> Block(int rate, size_t channels, int16_t value) {
  return std::vector<int16_t>(static_cast<size_t>(rate / 100) * channels, value);
}

// One row of device format, requested format and expected result. Rows are filled by position, so
// the field order must match the initializers below.
struct CaptureCase {
  int device_rate;
  size_t device_channels;
  int send_rate;
  size_t send_channels;
  int expected_rate;
  size_t expected_channels;
};

class CaptureFormatTest : public ::testing::TestWithParam<CaptureCase> {};

// The senders get blocks at their rate and channel count, never above
// what the device records, at a rate the processing runs at.
TEST_P(CaptureFormatTest, ConvertsToTheSendFormat) {
  const CaptureCase& c = GetParam();
  auto mixer = AudioMixerImpl::Create();
  AudioTransportImpl transport(mixer.get(), nullptr, nullptr);
  RecordingSender sender;
  transport.UpdateAudioSenders({&sender}, c.send_rate, c.send_channels);
  const std::vector<int16_t> block = Block(c.device_rate, c.device_channels, 1000);
  uint32_t new_level = 0;
  // Several blocks are sent because the resampler starts with an empty history; the level is
  // judged on the last one, once the filter has settled.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(transport.RecordedDataIsAvailable(
                  block.data(), static_cast<size_t>(c.device_rate / 100),
                  2 * c.device_channels, c.device_channels, c.device_rate, 0, 0, 0, false,
                  new_level),
              0);
  }
  ASSERT_EQ(sender.frames.size(), 5u);
  const AudioFrame& last = *sender.frames.back();
  EXPECT_EQ(last.sample_rate_hz(), c.expected_rate);
  EXPECT_EQ(last.num_channels(), c.expected_channels);
  EXPECT_EQ(last.samples_per_channel(), static_cast<size_t>(c.expected_rate / 100));
  // A constant level stays about the same through the resampler.
  EXPECT_NEAR(last.data()[last.total_samples() / 2], 1000, 30);
  // Timestamps advance one block at a time.
  EXPECT_EQ(sender.frames[1]->timestamp_ - sender.frames[0]->timestamp_,
            last.samples_per_channel());
  // The tolerance allows for filter ripple, since the peak is taken over the converted samples.
  EXPECT_NEAR(transport.capture_level(), 1000, 30);
}

// The rows cover downmixing with a lower rate, formats passed through unchanged, and both caps at
// once: a 16000 Hz mono device asked for 48000 Hz stereo stays at 16000 mono. The last row asks
// for 24000, which is not a native rate, and drops to 16000.
INSTANTIATE_TEST_SUITE_P(Formats, CaptureFormatTest,
                         ::testing::Values(CaptureCase{48000, 2, 16000, 1, 16000, 1},
                                           CaptureCase{48000, 1, 48000, 1, 48000, 1},
                                           CaptureCase{16000, 1, 48000, 2, 16000, 1},
                                           CaptureCase{48000, 2, 48000, 2, 48000, 2},
                                           CaptureCase{44100, 1, 48000, 1, 32000, 1},
                                           CaptureCase{48000, 1, 24000, 1, 16000, 1}));

TEST(AudioTransportImplTest, MalformedRecordedBlocksAreRefused) {
  auto mixer = AudioMixerImpl::Create();
  AudioTransportImpl transport(mixer.get(), nullptr, nullptr);
  RecordingSender sender;
  transport.UpdateAudioSenders({&sender}, 48000, 1);
  const std::vector<int16_t> block = Block(48000, 2, 5);
  uint32_t level = 0;
  struct Bad {
    const void* data;
    size_t frames, bytes, channels;
    uint32_t rate;
  };
  // Each row breaks one part of the format: null data, a sample size for two channels with one
  // declared, a short block, no channels, no rate. In the last row 8050 / 100 truncates to 80 and
  // matches the frame count, so it is the remainder check alone that refuses it.
  const Bad cases[] = {
      {nullptr, 480, 2, 1, 48000},      {block.data(), 480, 4, 1, 48000},
      {block.data(), 470, 2, 1, 48000}, {block.data(), 480, 2, 0, 48000},
      {block.data(), 480, 2, 1, 0},     {block.data(), 80, 2, 1, 8050},
  };
  for (const Bad& b : cases) {
    EXPECT_EQ(transport.RecordedDataIsAvailable(b.data, b.frames, b.bytes, b.channels, b.rate, 0,
                                                0, 0, false, level),
              -1);
  }
  // A refusal returns before any frame is built, so nothing may have reached the sender.
  EXPECT_TRUE(sender.frames.empty());
}

TEST(AudioTransportImplTest, FrameProcessorSitsBetweenCaptureAndSenders) {
  auto mixer = AudioMixerImpl::Create();
  HalvingProcessor processor;
  RecordingSender a, b;
  {
    // The inner scope destroys the transport while the processor is still alive, so the detaching
    // done by the destructor can be observed afterwards.
    AudioTransportImpl transport(mixer.get(), nullptr, &processor);
    EXPECT_TRUE(processor.has_sink());
    transport.UpdateAudioSenders({&a, &b}, 48000, 1);
    const std::vector<int16_t> block = Block(48000, 1, 800);
    uint32_t level = 0;
    ASSERT_EQ(transport.RecordedDataIsAvailable(block.data(), 480, 2, 1, 48000, 0, 0, 0, false,
                                                level),
              0);
    // One call for two senders: processing comes before the fan-out, so each sender gets 800
    // halved once to 400, not twice to 200.
    EXPECT_EQ(processor.processed, 1);
    ASSERT_EQ(a.frames.size(), 1u);
    ASSERT_EQ(b.frames.size(), 1u);
    EXPECT_EQ(a.frames[0]->data()[10], 400);
    EXPECT_EQ(b.frames[0]->data()[10], 400);
    // Each sender owns its frame, so the two must be different objects: the first gets a copy and
    // the last the original.
    EXPECT_NE(a.frames[0].get(), b.frames[0].get());
  }
  // The transport is gone; the processor must not call into it.
  EXPECT_FALSE(processor.has_sink());
}

TEST(AudioTransportImplTest, SwapsStereoChannels) {
  auto mixer = AudioMixerImpl::Create();
  AudioTransportImpl transport(mixer.get(), nullptr, nullptr);
  RecordingSender sender;
  // Device and send format are both 48000 Hz stereo, so no filter alters the samples and the
  // values can be compared exactly.
  transport.UpdateAudioSenders({&sender}, 48000, 2);
  transport.SetStereoChannelSwapping(true);
  std::vector<int16_t> block(960);
  // Opposite signs on left and right make a missing swap visible at once.
  for (size_t i = 0; i < 480; ++i) {
    block[2 * i] = 100;
    block[2 * i + 1] = -100;
  }
  uint32_t level = 0;
  ASSERT_EQ(transport.RecordedDataIsAvailable(block.data(), 480, 4, 2, 48000, 0, 0, 0, false,
                                              level),
            0);
  ASSERT_EQ(sender.frames.size(), 1u);
  EXPECT_EQ(sender.frames[0]->data()[0], -100);
  EXPECT_EQ(sender.frames[0]->data()[1], 100);
}

TEST(AudioTransportImplTest, PlayoutComesFromTheMixerAtTheDeviceFormat) {
  auto mixer = AudioMixerImpl::Create();
  ConstantSource source(2000);
  mixer->AddSource(&source);
  AudioTransportImpl transport(mixer.get(), nullptr, nullptr);
  // Room for 160 frames of two channels, which is 10 ms at 16000 Hz.
  std::vector<int16_t> out(320, 0);
  size_t written = 0;
  int64_t elapsed = 0, ntp = 0;
  ASSERT_EQ(transport.NeedMorePlayData(160, 4, 2, 16000, out.data(), written, &elapsed, &ntp), 0);
  EXPECT_EQ(written, 160u);
  // The level is checked on a second block because the first can still contain the mixer's ramp-in
  // of a new source and the resampler's start-up.
  ASSERT_EQ(transport.NeedMorePlayData(160, 4, 2, 16000, out.data(), written, &elapsed, &ntp), 0);
  // Indices 200 and 201 are the left and right samples of frame 100, so the mono source must have
  // been spread to both channels.
  EXPECT_NEAR(out[200], 2000, 50);
  EXPECT_NEAR(out[201], 2000, 50);
  // Wrong sizes are refused and nothing is written.
  EXPECT_EQ(transport.NeedMorePlayData(100, 4, 2, 16000, out.data(), written, &elapsed, &ntp), -1);
  // The earlier calls left 160 here, so 0 shows that a refusal resets the count.
  EXPECT_EQ(written, 0u);
  // The frame count is right this time, but two 16-bit channels need 4 bytes per frame, not 2.
  EXPECT_EQ(transport.NeedMorePlayData(160, 2, 2, 16000, out.data(), written, &elapsed, &ntp), -1);
  // The mixer holds a plain pointer to the source, which is destroyed before the mixer because it
  // was declared later.
  mixer->RemoveSource(&source);
}

}  // namespace
}  // namespace webrtc
