#include "modules/audio_processing/aec/render_delay_buffer.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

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

// The device's two threads, scripted: each delivers a 10 ms frame (2 or 3
// band blocks, alternately) every 10 ms of its own schedule; a thread that
// falls behind catches up back to back, one that falls too far behind
// skips the frames it missed.
struct Stall {
  char side;      // 'R' render or 'C' capture
  int at_ms;      // when it stops
  int length_ms;  // how long
  bool skips;     // afterwards it skips the missed frames instead of catching up
};

struct ScheduleCase {
  const char* name;
  int seconds;
  std::vector<Stall> stalls;
  int render_period_us;  // 10000 unless its clock is off
  int max_overruns;
  int max_underruns;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class RenderDelayBufferScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

// Blocks of frame `n` of a 10 ms framing into 64-sample blocks at 16 kHz.
size_t BlocksOfFrame(int64_t n) {
  return static_cast<size_t>(((n + 1) * 160) / 64 - (n * 160) / 64);
}

TEST_P(RenderDelayBufferScheduleTest, SteadyRealTimeDoesNotOverrun) {
  const ScheduleCase& c = GetParam();
  // The echo canceller's sizes.
  RenderDelayBuffer buffer(40, 80);
  struct Side {
    int64_t next_us;
    int64_t period_us;
    int64_t frame = 0;
  };
  Side render{0, c.render_period_us};
  Side capture{3000, 10000};  // starts a little later, at another phase
  int overruns = 0, underruns = 0;
  const int64_t end_us = int64_t{c.seconds} * 1000000;
  // Event time: when the side's thread is able to run its next frame.
  auto ready_us = [&](char side, int64_t due_us, int64_t* resume_us) {
    for (const Stall& s : c.stalls) {
      const int64_t from = int64_t{s.at_ms} * 1000, to = from + int64_t{s.length_ms} * 1000;
      if (s.side == side && due_us >= from && due_us < to) {
        *resume_us = to;
        return s.skips;
      }
    }
    *resume_us = due_us;
    return false;
  };
  for (int guard = 0; guard < 10 * c.seconds * 1000; ++guard) {
    int64_t render_at, capture_at;
    const bool render_skips = ready_us('R', render.next_us, &render_at);
    const bool capture_skips = ready_us('C', capture.next_us, &capture_at);
    if (std::min(render_at, capture_at) >= end_us) break;
    const bool render_first = render_at <= capture_at;
    Side& side = render_first ? render : capture;
    const bool skips = render_first ? render_skips : capture_skips;
    const int64_t at = render_first ? render_at : capture_at;
    if (skips && at > side.next_us) {
      // The frames it missed are gone; it resumes on time.
      const int64_t missed = (at - side.next_us + side.period_us - 1) / side.period_us;
      side.frame += missed;
      side.next_us += missed * side.period_us;
      continue;
    }
    const size_t blocks = BlocksOfFrame(side.frame++);
    side.next_us += side.period_us;
    for (size_t b = 0; b < blocks; ++b) {
      if (render_first) {
        buffer.Insert(Filled(1.0f));
      } else {
        const RenderDelayBuffer::CaptureEvents e = buffer.PrepareCaptureProcessing();
        overruns += e.overrun ? 1 : 0;
        underruns += e.underrun ? 1 : 0;
      }
    }
    // The queue never holds more than its capacity.
    ASSERT_LE(buffer.queued_blocks(), 40u);
  }
  EXPECT_LE(overruns, c.max_overruns);
  EXPECT_LE(underruns, c.max_underruns);
}

std::vector<Stall> RepeatedStalls(char side, int every_ms, int length_ms, int seconds, bool skips) {
  std::vector<Stall> out;
  for (int at = 500; at < seconds * 1000; at += every_ms)
    out.push_back({side, at, length_ms, skips});
  return out;
}

const ScheduleCase kSchedules[] = {
    {"steady", 20, {}, 10000, 0, 2},
    // Render stalls of 40 ms, caught up in a burst, four times a second:
    // each left its length queued for good before.
    {"render_stalls", 20, RepeatedStalls('R', 250, 40, 20, false), 10000, 0, 1000},
    // A long render stall once, then capture stalls it catches up on: the
    // first left 120 ms queued, which the second kind pushed past the
    // capacity.
    {"render_then_capture_stalls", 20,
     [] {
       std::vector<Stall> s = {{'R', 500, 120, false}};
       for (int at = 1500; at < 20000; at += 400) s.push_back({'C', at, 60, false});
       return s;
     }(),
     10000, 0, 100},
    // Capture stalls that it catches up on.
    {"capture_stalls", 20, RepeatedStalls('C', 250, 40, 20, false), 10000, 0, 10},
    // Capture falls 100 ms behind now and then and drops what it missed.
    {"capture_skips", 20, RepeatedStalls('C', 700, 100, 20, true), 10000, 0, 10},
    // A render clock 2 % fast.
    {"render_fast", 30, {}, 9800, 0, 10},
    // One real burst: capture stops for 300 ms and skips.
    {"one_burst", 10, {{'C', 3000, 300, true}}, 10000, 1, 10},
};

INSTANTIATE_TEST_SUITE_P(Schedules, RenderDelayBufferScheduleTest,
                         ::testing::ValuesIn(kSchedules),
                         [](const ::testing::TestParamInfo<ScheduleCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(RenderDelayBufferTest, LateRenderFillsTheSilenceThatStoodInForIt) {
  RenderDelayBuffer buffer(40, 80);
  // Steady: render first, then capture, one block each.
  for (int i = 0; i < 10; ++i) {
    buffer.Insert(Filled(1.0f));
    buffer.PrepareCaptureProcessing();
  }
  // Render stalls for 8 capture blocks: silence stands in.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(buffer.PrepareCaptureProcessing().underrun);
  EXPECT_EQ(buffer.missing_blocks(), 8u);
  // The late blocks come in a burst, numbered 2..9, then one on time.
  for (int i = 2; i <= 9; ++i) buffer.Insert(Filled(static_cast<float>(i)));
  buffer.Insert(Filled(10.0f));
  // The queue keeps its steady level; what came beyond it filled the
  // oldest stand-ins in order.
  EXPECT_EQ(buffer.queued_blocks(), RenderDelayBuffer::kSteadyLevelBlocks);
  EXPECT_EQ(buffer.missing_blocks(), 8u - (9u - RenderDelayBuffer::kSteadyLevelBlocks));
  // The first filled stand-in is the oldest (8 blocks back).
  EXPECT_EQ(buffer.Block(7)[0], 2.0f + RenderDelayBuffer::kSteadyLevelBlocks);
  EXPECT_EQ(buffer.Block(8)[0], 1.0f);
  EXPECT_FALSE(buffer.PrepareCaptureProcessing().overrun);
}

}  // namespace
}  // namespace webrtc
