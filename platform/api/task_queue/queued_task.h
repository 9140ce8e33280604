#ifndef API_TASK_QUEUE_QUEUED_TASK_H_
#define API_TASK_QUEUE_QUEUED_TASK_H_

#include <memory>
#include <type_traits>
#include <utility>

namespace webrtc {

// A unit of work for a task queue. Run returns true when the queue may
// delete the task, false when the task took ownership of itself.
class QueuedTask {
 public:
  virtual ~QueuedTask() = default;
  virtual bool Run() = 0;
};

template <class Closure>
class ClosureTask : public QueuedTask {
 public:
  explicit ClosureTask(Closure&& closure) : closure_(std::forward<Closure>(closure)) {}

 private:
  bool Run() override {
    closure_();
    return true;
  }
  typename std::decay<Closure>::type closure_;
};

template <class Closure>
std::unique_ptr<QueuedTask> ToQueuedTask(Closure&& closure) {
  return std::make_unique<ClosureTask<Closure>>(std::forward<Closure>(closure));
}

}  // namespace webrtc

#endif  // API_TASK_QUEUE_QUEUED_TASK_H_
