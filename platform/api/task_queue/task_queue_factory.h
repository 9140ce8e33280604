#ifndef API_TASK_QUEUE_TASK_QUEUE_FACTORY_H_
#define API_TASK_QUEUE_TASK_QUEUE_FACTORY_H_

#include <memory>
#include <string>

#include "api/task_queue/task_queue_base.h"

namespace webrtc {

class TaskQueueFactory {
 public:
  enum class Priority { NORMAL = 0, HIGH, LOW };

  virtual ~TaskQueueFactory() = default;
  virtual std::unique_ptr<TaskQueueBase, TaskQueueDeleter> CreateTaskQueue(
      const std::string& name, Priority priority) const = 0;
};

// Queues on threads of their own, timed by rtc::TimeMillis (so a fake clock
// drives their delayed tasks).
std::unique_ptr<TaskQueueFactory> CreateDefaultTaskQueueFactory();

}  // namespace webrtc

#endif  // API_TASK_QUEUE_TASK_QUEUE_FACTORY_H_
