#ifndef API_TASK_QUEUE_TASK_QUEUE_BASE_H_
#define API_TASK_QUEUE_TASK_QUEUE_BASE_H_

#include <cstdint>
#include <memory>

#include "api/task_queue/queued_task.h"

namespace webrtc {

// A sequence that runs posted tasks one at a time, in order.
class TaskQueueBase {
 public:
  // Stops the queue: tasks not yet run are dropped; blocks until a task in
  // progress has finished (unless called from the queue itself).
  virtual void Delete() = 0;
  virtual void PostTask(std::unique_ptr<QueuedTask> task) = 0;
  virtual void PostDelayedTask(std::unique_ptr<QueuedTask> task, uint32_t milliseconds) = 0;

  static TaskQueueBase* Current();
  bool IsCurrent() const { return Current() == this; }

 protected:
  class CurrentTaskQueueSetter {
   public:
    explicit CurrentTaskQueueSetter(TaskQueueBase* task_queue);
    CurrentTaskQueueSetter(const CurrentTaskQueueSetter&) = delete;
    CurrentTaskQueueSetter& operator=(const CurrentTaskQueueSetter&) = delete;
    ~CurrentTaskQueueSetter();

   private:
    TaskQueueBase* const previous_;
  };

  virtual ~TaskQueueBase() = default;
};

struct TaskQueueDeleter {
  void operator()(TaskQueueBase* task_queue) const { task_queue->Delete(); }
};

}  // namespace webrtc

#endif  // API_TASK_QUEUE_TASK_QUEUE_BASE_H_
