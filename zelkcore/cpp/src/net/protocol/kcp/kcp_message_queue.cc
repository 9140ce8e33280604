#include "net/protocol/kcp/kcp_message_queue.h"

#include <chrono>

namespace zelk {

void KcpMessageQueue::Push(std::shared_ptr<Message> message) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(std::move(message));
  }
  cv_.notify_one();
}

std::shared_ptr<KcpMessageQueue::Message> KcpMessageQueue::Pop(int wait_ms) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return !queue_.empty(); });
  if (queue_.empty()) return nullptr;
  std::shared_ptr<Message> message = std::move(queue_.front());
  queue_.pop_front();
  return message;
}

size_t KcpMessageQueue::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return queue_.size();
}

}  // namespace zelk
