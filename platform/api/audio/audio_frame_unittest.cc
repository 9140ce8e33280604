#include "api/audio/audio_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace webrtc {
namespace {

TEST(AudioFrameTest, NewFrameIsMutedAndReadsAsSilence) {
  AudioFrame frame;
  EXPECT_TRUE(frame.muted());
  EXPECT_EQ(0u, frame.samples_per_channel());
  for (size_t i = 0; i < AudioFrame::kMaxDataSizeSamples; ++i) ASSERT_EQ(0, frame.data()[i]);
}

TEST(AudioFrameTest, UpdateFrameCopiesTenMillisecondBlock) {
  std::vector<int16_t> samples(480 * 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
  AudioFrame frame;
  ASSERT_TRUE(frame.UpdateFrame(1234, samples.data(), 480, 48000, AudioFrame::kNormalSpeech,
                                AudioFrame::kVadActive, 2));
  EXPECT_FALSE(frame.muted());
  EXPECT_EQ(1234u, frame.timestamp_);
  EXPECT_EQ(480u, frame.samples_per_channel());
  EXPECT_EQ(2u, frame.num_channels());
  EXPECT_EQ(48000, frame.sample_rate_hz());
  EXPECT_EQ(AudioFrame::kNormalSpeech, frame.speech_type_);
  EXPECT_EQ(AudioFrame::kVadActive, frame.vad_activity_);
  EXPECT_EQ(10, frame.DurationMs());
  EXPECT_EQ(0, std::memcmp(samples.data(), frame.data(), samples.size() * 2));
}

TEST(AudioFrameTest, NullDataMakesFrameMuted) {
  int16_t one[160] = {1};
  AudioFrame frame;
  ASSERT_TRUE(frame.UpdateFrame(0, one, 160, 16000, AudioFrame::kNormalSpeech,
                                AudioFrame::kVadActive));
  ASSERT_TRUE(frame.UpdateFrame(0, nullptr, 160, 16000, AudioFrame::kCNG,
                                AudioFrame::kVadPassive));
  EXPECT_TRUE(frame.muted());
  EXPECT_EQ(0, frame.data()[0]);
}

TEST(AudioFrameTest, OversizedBlockIsRefusedAndFrameKept) {
  int16_t samples[160] = {7};
  AudioFrame frame;
  ASSERT_TRUE(frame.UpdateFrame(5, samples, 160, 16000, AudioFrame::kNormalSpeech,
                                AudioFrame::kVadActive));
  EXPECT_FALSE(frame.UpdateFrame(6, samples, AudioFrame::kMaxDataSizeSamples, 48000,
                                 AudioFrame::kNormalSpeech, AudioFrame::kVadActive, 2));
  EXPECT_FALSE(frame.UpdateFrame(6, samples, 1, 48000, AudioFrame::kNormalSpeech,
                                 AudioFrame::kVadActive, 0));
  EXPECT_EQ(5u, frame.timestamp_);
  EXPECT_EQ(160u, frame.samples_per_channel());
  EXPECT_EQ(7, frame.data()[0]);
}

TEST(AudioFrameTest, MutableDataOfMutedFrameIsZeroed) {
  int16_t samples[160];
  for (auto& s : samples) s = 1000;
  AudioFrame frame;
  ASSERT_TRUE(frame.UpdateFrame(0, samples, 160, 16000, AudioFrame::kNormalSpeech,
                                AudioFrame::kVadActive));
  frame.Mute();
  int16_t* data = frame.mutable_data();
  EXPECT_FALSE(frame.muted());
  for (size_t i = 0; i < 160; ++i) ASSERT_EQ(0, data[i]);
}

TEST(AudioFrameTest, CopyFromCopiesEverything) {
  int16_t samples[320];
  for (int i = 0; i < 320; ++i) samples[i] = static_cast<int16_t>(-i);
  AudioFrame src;
  ASSERT_TRUE(src.UpdateFrame(99, samples, 160, 16000, AudioFrame::kPLC, AudioFrame::kVadPassive,
                              2));
  src.elapsed_time_ms_ = 40;
  src.ntp_time_ms_ = 123456;
  src.absolute_capture_timestamp_ms_ = 77;
  AudioFrame dst;
  dst.CopyFrom(src);
  EXPECT_EQ(99u, dst.timestamp_);
  EXPECT_EQ(40, dst.elapsed_time_ms_);
  EXPECT_EQ(123456, dst.ntp_time_ms_);
  EXPECT_EQ(77, dst.absolute_capture_timestamp_ms_.value_or(0));
  EXPECT_EQ(AudioFrame::kPLC, dst.speech_type_);
  EXPECT_EQ(2u, dst.num_channels());
  EXPECT_EQ(0, std::memcmp(samples, dst.data(), sizeof(samples)));
}

TEST(AudioFrameTest, ResetForgetsLayoutAndMutes) {
  int16_t samples[80] = {3};
  AudioFrame frame;
  ASSERT_TRUE(frame.UpdateFrame(1, samples, 80, 8000, AudioFrame::kNormalSpeech,
                                AudioFrame::kVadActive));
  frame.Reset();
  EXPECT_TRUE(frame.muted());
  EXPECT_EQ(0u, frame.samples_per_channel());
  EXPECT_EQ(0, frame.sample_rate_hz());
  EXPECT_EQ(AudioFrame::kUndefined, frame.speech_type_);
  EXPECT_EQ(AudioFrame::kVadUnknown, frame.vad_activity_);
}

}  // namespace
}  // namespace webrtc
