/*
 * Drives the scaler by hand with a null queue to pin down its thresholds, sample counts and
 * resets, then on a real task queue under a fake clock to check the timer. A counting handler
 * records the reports for the tests to compare.
 */
#include "video/adaptation/quality_scaler.h"

#include <memory>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "gtest/gtest.h"
#include "rtc_base/event.h"
#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

struct CountingHandler : QualityScalerQpUsageHandlerInterface {
  void OnReportQpUsageHigh() override { ++high; }
  void OnReportQpUsageLow() override { ++low; }
  int high = 0;
  int low = 0;
};

// One row feeds `frames` equal reports and runs a single check; `high` and `low` are the expected
// handler calls.
struct QpCase {
  const char* what;
  int frames;
  int qp;  // -1: the frame was dropped
  int high;
  int low;
};

TEST(QualityScalerTest, ScriptedQpTable) {
  const QpCase cases[] = {
      {"high QP", 30, 40, 1, 0},
      {"low QP", 30, 20, 0, 1},
      {"QP at the low threshold counts as low", 30, 24, 0, 1},
      {"QP at the high threshold is fine", 30, 37, 0, 0},
      {"between the thresholds", 30, 30, 0, 0},
      {"too few frames to judge", QualityScaler::kMinFramesNeededToScale - 1, 40, 0, 0},
      {"mostly dropped frames", 30, -1, 1, 0},
  };
  for (const QpCase& c : cases) {
    CountingHandler handler;
    // A new scaler per row, so that no samples carry over. The null queue leaves the direct
    // CheckQp call as the sole trigger.
    QualityScaler scaler(&handler, VideoEncoder::QpThresholds(24, 37), nullptr);
    for (int i = 0; i < c.frames; ++i) {
      if (c.qp < 0)
        scaler.ReportDroppedFrameByEncoder();
      else
        scaler.ReportQp(c.qp);
    }
    scaler.CheckQp();
    EXPECT_EQ(c.high, handler.high) << c.what;
    EXPECT_EQ(c.low, handler.low) << c.what;
  }
}

TEST(QualityScalerTest, ReportStartsFromFreshSamples) {
  CountingHandler handler;
  QualityScaler scaler(&handler, VideoEncoder::QpThresholds(24, 37), nullptr);
  for (int i = 0; i < 30; ++i) scaler.ReportQp(45);
  scaler.CheckQp();
  EXPECT_EQ(1, handler.high);
  EXPECT_EQ(0u, scaler.qp_samples());
  // Without new frames there is nothing to judge.
  scaler.CheckQp();
  EXPECT_EQ(1, handler.high);
}

TEST(QualityScalerTest, UnknownQpIsNotASample) {
  CountingHandler handler;
  QualityScaler scaler(&handler, VideoEncoder::QpThresholds(24, 37), nullptr);
  // Each call still counts as an encoded frame, so the drop window holds 30 zeros and averages 0,
  // while the QP window stays empty; neither path can report.
  for (int i = 0; i < 30; ++i) scaler.ReportQp(-1);
  scaler.CheckQp();
  EXPECT_EQ(0, handler.high + handler.low);
  EXPECT_FALSE(scaler.AverageQp());
}

TEST(QualityScalerTest, TimerChecksOnItsQueue) {
  rtc::ScopedFakeClock clock;
  auto factory = CreateDefaultTaskQueueFactory();
  auto queue = factory->CreateTaskQueue("scaler", TaskQueueFactory::Priority::NORMAL);
  CountingHandler handler;
  std::unique_ptr<QualityScaler> scaler;
  // Runs f on the queue and blocks until it is done, which keeps the captured references valid. An
  // empty f serves to wait for the queue before the counter is read.
  auto run = [&](std::function<void()> f) {
    rtc::Event done;
    queue->PostTask(ToQueuedTask([&] {
      f();
      done.Set();
    }));
    done.Wait(rtc::Event::kForever);
  };
  run([&] {
    scaler =
        std::make_unique<QualityScaler>(&handler, VideoEncoder::QpThresholds(24, 37), queue.get());
    for (int i = 0; i < 30; ++i) scaler->ReportQp(50);
  });
  // At 1999 of 2000 ms the first check is not due yet.
  clock.AdvanceTime(QualityScaler::kSamplingPeriodMs - 1);
  run([] {});
  EXPECT_EQ(0, handler.high);
  clock.AdvanceTime(1);
  run([] {});
  EXPECT_EQ(1, handler.high);
  // After a high report the next look comes sooner.
  run([&] {
    for (int i = 0; i < 30; ++i) scaler->ReportQp(50);
  });
  // The first check ran at 2000 ms and set the next for 3000, half a period later.
  clock.AdvanceTime(QualityScaler::kSamplingPeriodMs / 2);
  run([] {});
  EXPECT_EQ(2, handler.high);
  // Destroyed on the queue it was used on, with the check for 4000 ms still pending.
  run([&] { scaler.reset(); });
  // A check already queued after destruction does nothing.
  clock.AdvanceTime(QualityScaler::kSamplingPeriodMs * 2);
  run([] {});
  EXPECT_EQ(2, handler.high);
}

}  // namespace
}  // namespace webrtc
