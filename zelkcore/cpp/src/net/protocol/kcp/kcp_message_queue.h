#ifndef NET_PROTOCOL_KCP_KCP_MESSAGE_QUEUE_H_
#define NET_PROTOCOL_KCP_KCP_MESSAGE_QUEUE_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace zelk {

// Whole messages a session received, waiting for the client's message thread.
class KcpMessageQueue {
 public:
  struct Message {
    std::string bytes;
    uint32_t conv = 0;
    // Not a message: wakes the reader to tell it the link is closing. Kept
    // out of band, so that no peer text can be mistaken for it.
    bool wake = false;
  };

  void Push(std::shared_ptr<Message> message);
  // Waits at most `wait_ms` for a message; null when none came.
  std::shared_ptr<Message> Pop(int wait_ms);
  size_t size() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Message>> queue_;
};

}  // namespace zelk

#endif  // NET_PROTOCOL_KCP_KCP_MESSAGE_QUEUE_H_
