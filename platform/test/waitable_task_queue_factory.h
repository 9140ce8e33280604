#ifndef TEST_WAITABLE_TASK_QUEUE_FACTORY_H_
#define TEST_WAITABLE_TASK_QUEUE_FACTORY_H_

// Task queues a test on the fake clock can wait for: the queues run on
// threads of their own in real time while the test moves the clock, so a
// test that drives a whole Call waits until every task posted to run now
// (an encode, the packets it hands the pacer) has run before it moves the
// clock on. Delayed tasks are not waited for: the clock makes them due.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "api/task_queue/task_queue_factory.h"

namespace webrtc {
namespace test {

class WaitableTaskQueueFactory : public TaskQueueFactory {
 public:
  WaitableTaskQueueFactory() : inner_(CreateDefaultTaskQueueFactory()) {}

  std::unique_ptr<TaskQueueBase, TaskQueueDeleter> CreateTaskQueue(
      const std::string& name, Priority priority) const override {
    return std::unique_ptr<TaskQueueBase, TaskQueueDeleter>(
        new Queue(inner_->CreateTaskQueue(name, priority), &pending_));
  }

  // True once no task posted to run now is waiting or running; false when
  // `timeout_ms` of real time passed first.
  bool WaitIdle(int timeout_ms = 10000) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (pending_.load() > 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
  }

 private:
  // Runs the posted task as if on this queue, so code that checks it is on
  // its queue finds the queue it was given.
  class Queue : public TaskQueueBase {
   public:
    Queue(std::unique_ptr<TaskQueueBase, TaskQueueDeleter> inner, std::atomic<int>* pending)
        : inner_(std::move(inner)), pending_(pending) {}
    void Delete() override {
      inner_.reset();  // drops the tasks not run, which count themselves off
      delete this;
    }
    void PostTask(std::unique_ptr<QueuedTask> task) override {
      inner_->PostTask(std::make_unique<Task>(this, std::move(task), pending_));
    }
    void PostDelayedTask(std::unique_ptr<QueuedTask> task, uint32_t milliseconds) override {
      inner_->PostDelayedTask(std::make_unique<Task>(this, std::move(task), nullptr), milliseconds);
    }

   private:
    class Task : public QueuedTask {
     public:
      Task(Queue* queue, std::unique_ptr<QueuedTask> task, std::atomic<int>* pending)
          : queue_(queue), task_(std::move(task)), pending_(pending) {
        if (pending_) ++*pending_;
      }
      ~Task() override {
        task_.reset();
        if (pending_) --*pending_;
      }
      bool Run() override {
        CurrentTaskQueueSetter current(queue_);
        // False: the task now owns itself.
        if (!task_->Run()) task_.release();
        return true;
      }

     private:
      Queue* const queue_;
      std::unique_ptr<QueuedTask> task_;
      std::atomic<int>* const pending_;
    };

    std::unique_ptr<TaskQueueBase, TaskQueueDeleter> inner_;
    std::atomic<int>* const pending_;
  };

  std::unique_ptr<TaskQueueFactory> inner_;
  mutable std::atomic<int> pending_{0};
};

}  // namespace test
}  // namespace webrtc

#endif  // TEST_WAITABLE_TASK_QUEUE_FACTORY_H_
