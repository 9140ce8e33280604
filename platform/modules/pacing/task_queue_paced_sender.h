#ifndef MODULES_PACING_TASK_QUEUE_PACED_SENDER_H_
#define MODULES_PACING_TASK_QUEUE_PACED_SENDER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "api/task_queue/task_queue_base.h"
#include "api/task_queue/task_queue_factory.h"
#include "modules/pacing/pacing_controller.h"
#include "modules/rtp_rtcp/include/rtp_packet_sender.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// The pacer of a call: a PacingController on a task queue of its own,
// woken at the controller's next send time. Every call may come from any
// thread; the packet sender is called on the pacer's queue.
class TaskQueuePacedSender : public RtpPacketSender {
 public:
  TaskQueuePacedSender(PacingController::PacketSender* packet_sender,
                       TaskQueueFactory* task_queue_factory);
  ~TaskQueuePacedSender() override;
  TaskQueuePacedSender(const TaskQueuePacedSender&) = delete;
  TaskQueuePacedSender& operator=(const TaskQueuePacedSender&) = delete;

  void EnqueuePackets(std::vector<std::unique_ptr<RtpPacketToSend>> packets) override;
  void SetPacingRates(int64_t pacing_rate_bps, int64_t padding_rate_bps);
  void Pause();
  void Resume();
  void SetCongestionWindow(std::optional<int64_t> congestion_window_bytes);
  void UpdateOutstandingData(int64_t outstanding_bytes);

  // A snapshot, updated after every run of the pacer.
  struct Stats {
    size_t queue_packets = 0;
    int64_t queue_bytes = 0;
    int64_t expected_queue_time_ms = 0;
  };
  Stats GetStats() const;

 private:
  // On the queue: runs the controller if due and arms the next wake-up.
  void MaybeProcessPackets();
  void UpdateStats();

  PacingController controller_;
  // The time the pending wake-up is for, if one is pending (queue only).
  std::optional<int64_t> next_wakeup_ms_;
  mutable Mutex stats_lock_;
  Stats stats_;
  // Last: destroyed first, so no task runs on a half-destroyed sender.
  std::unique_ptr<TaskQueueBase, TaskQueueDeleter> task_queue_;
};

}  // namespace webrtc

#endif  // MODULES_PACING_TASK_QUEUE_PACED_SENDER_H_
