#include "api/task_queue/task_queue_base.h"

namespace webrtc {
namespace {
thread_local TaskQueueBase* t_current = nullptr;
}  // namespace

TaskQueueBase* TaskQueueBase::Current() { return t_current; }

TaskQueueBase::CurrentTaskQueueSetter::CurrentTaskQueueSetter(TaskQueueBase* task_queue)
    : previous_(t_current) {
  t_current = task_queue;
}

TaskQueueBase::CurrentTaskQueueSetter::~CurrentTaskQueueSetter() { t_current = previous_; }

}  // namespace webrtc
