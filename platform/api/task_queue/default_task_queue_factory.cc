#include <memory>
#include <string>

#include "api/task_queue/task_queue_factory.h"
#include "rtc_base/null_socket_server.h"
#include "rtc_base/thread.h"

namespace webrtc {
namespace {

// A task queue is a thread without sockets that knows it is a task queue.
class ThreadTaskQueue : public TaskQueueBase {
 public:
  explicit ThreadTaskQueue(const std::string& name)
      : thread_(std::make_unique<rtc::NullSocketServer>()) {
    thread_.SetName(name, nullptr);
    thread_.Start();
  }

  void Delete() override {
    thread_.Stop();
    delete this;
  }

  void PostTask(std::unique_ptr<QueuedTask> task) override {
    thread_.PostTask(RTC_FROM_HERE, Wrap(std::move(task)));
  }

  void PostDelayedTask(std::unique_ptr<QueuedTask> task, uint32_t milliseconds) override {
    thread_.PostDelayedTask(RTC_FROM_HERE, Wrap(std::move(task)), milliseconds);
  }

 private:
  ~ThreadTaskQueue() override = default;

  // Owns a task until it runs; a task whose Run returns false owns itself.
  struct Holder {
    explicit Holder(std::unique_ptr<QueuedTask> t) : task(std::move(t)) {}
    std::unique_ptr<QueuedTask> task;
  };

  std::function<void()> Wrap(std::unique_ptr<QueuedTask> task) {
    // std::function needs a copyable callable: share the holder.
    auto holder = std::make_shared<Holder>(std::move(task));
    return [this, holder] {
      CurrentTaskQueueSetter current(this);
      if (holder->task && !holder->task->Run()) holder->task.release();
    };
  }

  rtc::Thread thread_;
};

class DefaultTaskQueueFactory : public TaskQueueFactory {
 public:
  std::unique_ptr<TaskQueueBase, TaskQueueDeleter> CreateTaskQueue(const std::string& name,
                                                                   Priority) const override {
    return std::unique_ptr<TaskQueueBase, TaskQueueDeleter>(new ThreadTaskQueue(name));
  }
};

}  // namespace

std::unique_ptr<TaskQueueFactory> CreateDefaultTaskQueueFactory() {
  return std::make_unique<DefaultTaskQueueFactory>();
}

}  // namespace webrtc
