#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "rtc_base/event.h"
#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

TEST(TaskQueueTest, RunsTasksInOrderAndKnowsItIsCurrent) {
  auto factory = CreateDefaultTaskQueueFactory();
  auto queue = factory->CreateTaskQueue("statistics_task_queue", TaskQueueFactory::Priority::NORMAL);
  std::vector<int> order;
  rtc::Event done;
  bool was_current = false;
  for (int i = 0; i < 3; ++i) queue->PostTask(ToQueuedTask([&order, i] { order.push_back(i); }));
  TaskQueueBase* q = queue.get();
  queue->PostTask(ToQueuedTask([&] {
    was_current = q->IsCurrent();
    done.Set();
  }));
  ASSERT_TRUE(done.Wait(5000));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(was_current);
  EXPECT_FALSE(q->IsCurrent());
}

TEST(TaskQueueTest, DelayedTaskFollowsFakeClockAndDeleteDropsTheRest) {
  rtc::ScopedFakeClock clock;
  auto factory = CreateDefaultTaskQueueFactory();
  auto queue = factory->CreateTaskQueue("volume_task_queue", TaskQueueFactory::Priority::NORMAL);
  std::atomic<int> runs{0};
  queue->PostDelayedTask(ToQueuedTask([&] { ++runs; }), 100);
  queue->PostDelayedTask(ToQueuedTask([&] { runs += 10; }), 1000);
  clock.AdvanceTime(100);
  EXPECT_EQ(runs, 1);
  queue.reset();
  clock.AdvanceTime(1000);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace webrtc
