#include "modules/audio_processing/aec/render_delay_buffer.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace {

AecBlock Filled(float v) {
  AecBlock b;
  b.fill(v);
  return b;
}

TEST(RenderDelayBufferTest, NoUnderrunBeforeRenderStarts) {
  RenderDelayBuffer buffer(10, 20);
  for (int i = 0; i < 5; ++i) {
    const RenderDelayBuffer::CaptureEvents e = buffer.PrepareCaptureProcessing();
    EXPECT_FALSE(e.underrun);
    EXPECT_FALSE(e.overrun);
  }
  EXPECT_FALSE(buffer.render_started());
}

TEST(RenderDelayBufferTest, CaptureOnEmptyQueueIsAnUnderrunWithSilence) {
  RenderDelayBuffer buffer(10, 20);
  buffer.Insert(Filled(1.0f));
  EXPECT_FALSE(buffer.PrepareCaptureProcessing().underrun);
  EXPECT_EQ(buffer.Block(0)[0], 1.0f);
  const RenderDelayBuffer::CaptureEvents e = buffer.PrepareCaptureProcessing();
  EXPECT_TRUE(e.underrun);
  EXPECT_EQ(e.new_blocks, 1u);
  EXPECT_EQ(buffer.Block(0)[0], 0.0f);
  EXPECT_EQ(buffer.Block(1)[0], 1.0f);
}

TEST(RenderDelayBufferTest, OneUnderrunLeavesSlackForEitherCallOrder) {
  RenderDelayBuffer buffer(10, 20);
  buffer.Insert(Filled(1.0f));
  buffer.PrepareCaptureProcessing();
  // Capture now comes first in each period: one underrun, then none.
  int underruns = 0;
  for (int i = 0; i < 20; ++i) {
    underruns += buffer.PrepareCaptureProcessing().underrun ? 1 : 0;
    buffer.Insert(Filled(2.0f));
  }
  EXPECT_EQ(underruns, 1);
}

TEST(RenderDelayBufferTest, RenderBurstOverrunsOnceAndCaptureResumesAtTheNewest) {
  constexpr size_t kCapacity = 4;
  RenderDelayBuffer buffer(kCapacity, 20);
  for (int i = 1; i <= 7; ++i)
    buffer.Insert(Filled(static_cast<float>(i)));
  // Block 5 found the queue full: 1-4 went into the history unread.
  EXPECT_EQ(buffer.queued_blocks(), 3u);
  RenderDelayBuffer::CaptureEvents e = buffer.PrepareCaptureProcessing();
  EXPECT_TRUE(e.overrun);
  EXPECT_FALSE(e.underrun);
  // Every block entered the history, in order, up to the newest.
  EXPECT_EQ(e.new_blocks, 7u);
  for (size_t back = 0; back < 7; ++back)
    EXPECT_EQ(buffer.Block(back)[0], static_cast<float>(7 - back));
  EXPECT_EQ(buffer.queued_blocks(), 0u);
  buffer.Insert(Filled(8.0f));
  e = buffer.PrepareCaptureProcessing();
  EXPECT_FALSE(e.overrun);
  EXPECT_EQ(e.new_blocks, 1u);
  EXPECT_EQ(buffer.Block(0)[0], 8.0f);
}

TEST(RenderDelayBufferTest, SteadyRenderAfterAnOverrunDoesNotOverrunAgain) {
  RenderDelayBuffer buffer(8, 20);
  for (int i = 0; i < 20; ++i)
    buffer.Insert(Filled(1.0f));
  EXPECT_TRUE(buffer.PrepareCaptureProcessing().overrun);
  int overruns = 0;
  for (int i = 0; i < 50; ++i) {
    buffer.Insert(Filled(1.0f));
    overruns += buffer.PrepareCaptureProcessing().overrun ? 1 : 0;
  }
  EXPECT_EQ(overruns, 0);
}

TEST(RenderDelayBufferTest, BeyondTheHistoryIsSilence) {
  RenderDelayBuffer buffer(4, 3);
  for (int i = 1; i <= 5; ++i) {
    buffer.Insert(Filled(static_cast<float>(i)));
    buffer.PrepareCaptureProcessing();
  }
  EXPECT_EQ(buffer.Block(2)[0], 3.0f);
  EXPECT_EQ(buffer.Block(3)[0], 0.0f);
  EXPECT_EQ(buffer.Block(1000)[0], 0.0f);
  EXPECT_EQ(buffer.SpectrumPower(1000)[0], 0.0f);
}

TEST(RenderDelayBufferTest, SpectrumIsThatOfTheTwoNewestBlocks) {
  RenderDelayBuffer buffer(4, 8);
  AecBlock a, b;
  for (size_t i = 0; i < kAecBlockSize; ++i) {
    a[i] = static_cast<float>(i);
    b[i] = static_cast<float>(100 - 3 * static_cast<int>(i));
  }
  buffer.Insert(a);
  buffer.PrepareCaptureProcessing();
  buffer.Insert(b);
  buffer.PrepareCaptureProcessing();
  std::array<float, kAecFftSize> frame;
  std::copy(a.begin(), a.end(), frame.begin());
  std::copy(b.begin(), b.end(), frame.begin() + kAecBlockSize);
  AecFft fft;
  AecSpectrum expected;
  fft.Forward(frame, &expected);
  for (size_t k = 0; k < kAecFftBins; ++k) {
    EXPECT_FLOAT_EQ(buffer.Spectrum(0).re[k], expected.re[k]);
    EXPECT_FLOAT_EQ(buffer.Spectrum(0).im[k], expected.im[k]);
  }
}

}  // namespace
}  // namespace webrtc
