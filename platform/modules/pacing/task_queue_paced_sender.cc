#include "modules/pacing/task_queue_paced_sender.h"

#include <algorithm>
#include <utility>

#include "api/task_queue/queued_task.h"
#include "rtc_base/time_utils.h"

namespace webrtc {

TaskQueuePacedSender::TaskQueuePacedSender(PacingController::PacketSender* packet_sender,
                                           TaskQueueFactory* task_queue_factory)
    : controller_(packet_sender),
      task_queue_(task_queue_factory->CreateTaskQueue("TaskQueuePacedSender",
                                                      TaskQueueFactory::Priority::HIGH)) {}

TaskQueuePacedSender::~TaskQueuePacedSender() {
  // Stops the queue (waiting for a running task) before the controller goes.
  // task_queue_ must stay set meanwhile: a running task still posts its next
  // wake-up (the stopping queue drops it), and reset() would null the
  // pointer before the wait.
  task_queue_.get_deleter()(task_queue_.get());
  task_queue_.release();
}

void TaskQueuePacedSender::EnqueuePackets(std::vector<std::unique_ptr<RtpPacketToSend>> packets) {
  // The task owns the packets until it runs; a shared_ptr keeps the
  // closure copyable for the task wrapper.
  auto shared = std::make_shared<std::vector<std::unique_ptr<RtpPacketToSend>>>(std::move(packets));
  task_queue_->PostTask(ToQueuedTask([this, shared] {
    for (auto& packet : *shared)
      controller_.EnqueuePacket(std::move(packet));
    MaybeProcessPackets();
  }));
}

void TaskQueuePacedSender::SetPacingRates(int64_t pacing_rate_bps, int64_t padding_rate_bps) {
  task_queue_->PostTask(ToQueuedTask([this, pacing_rate_bps, padding_rate_bps] {
    controller_.SetPacingRates(pacing_rate_bps, padding_rate_bps);
    MaybeProcessPackets();
  }));
}

void TaskQueuePacedSender::Pause() {
  task_queue_->PostTask(ToQueuedTask([this] { controller_.Pause(); }));
}

void TaskQueuePacedSender::Resume() {
  task_queue_->PostTask(ToQueuedTask([this] {
    controller_.Resume();
    MaybeProcessPackets();
  }));
}

void TaskQueuePacedSender::SetCongestionWindow(std::optional<int64_t> congestion_window_bytes) {
  task_queue_->PostTask(ToQueuedTask([this, congestion_window_bytes] {
    controller_.SetCongestionWindow(congestion_window_bytes);
    MaybeProcessPackets();
  }));
}

void TaskQueuePacedSender::UpdateOutstandingData(int64_t outstanding_bytes) {
  task_queue_->PostTask(ToQueuedTask([this, outstanding_bytes] {
    controller_.UpdateOutstandingData(outstanding_bytes);
    MaybeProcessPackets();
  }));
}

TaskQueuePacedSender::Stats TaskQueuePacedSender::GetStats() const {
  MutexLock lock(&stats_lock_);
  return stats_;
}

void TaskQueuePacedSender::MaybeProcessPackets() {
  const int64_t now_ms = rtc::TimeMillis();
  if (controller_.NextSendTime() <= now_ms)
    controller_.ProcessPackets();
  UpdateStats();
  const int64_t next_ms = std::max(controller_.NextSendTime(), now_ms + 1);
  // One wake-up at a time: an earlier one already pending covers this.
  if (next_wakeup_ms_ && *next_wakeup_ms_ <= next_ms)
    return;
  next_wakeup_ms_ = next_ms;
  task_queue_->PostDelayedTask(ToQueuedTask([this, next_ms] {
                                 if (next_wakeup_ms_ == next_ms)
                                   next_wakeup_ms_.reset();
                                 MaybeProcessPackets();
                               }),
                               static_cast<uint32_t>(next_ms - now_ms));
}

void TaskQueuePacedSender::UpdateStats() {
  MutexLock lock(&stats_lock_);
  stats_.queue_packets = controller_.QueueSizePackets();
  stats_.queue_bytes = controller_.QueueSizeBytes();
  stats_.expected_queue_time_ms = controller_.ExpectedQueueTimeMs();
}

}  // namespace webrtc
