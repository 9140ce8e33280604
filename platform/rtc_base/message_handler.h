#ifndef RTC_BASE_MESSAGE_HANDLER_H_
#define RTC_BASE_MESSAGE_HANDLER_H_

#include <cstdint>
#include <memory>
#include <utility>

#include "rtc_base/location.h"

namespace rtc {

// Payload of a posted message; deleted with the message, run or not.
class MessageData {
 public:
  MessageData() = default;
  virtual ~MessageData() = default;
};

template <class T>
class TypedMessageData : public MessageData {
 public:
  explicit TypedMessageData(const T& data) : data_(data) {}
  explicit TypedMessageData(T&& data) : data_(std::move(data)) {}
  const T& data() const { return data_; }
  T& data() { return data_; }

 private:
  T data_;
};

class MessageHandler;

// Matches any message id in Clear and Flush.
constexpr uint32_t MQID_ANY = static_cast<uint32_t>(-1);
// Reserved id of a thread's own disposal messages.
constexpr uint32_t MQID_DISPOSE = static_cast<uint32_t>(-2);

struct Message {
  Message() = default;
  Message(Message&&) = default;
  Message& operator=(Message&&) = default;

  bool Match(MessageHandler* handler, uint32_t id) const {
    return (handler == nullptr || handler == phandler) && (id == MQID_ANY || id == message_id);
  }

  Location posted_from;
  MessageHandler* phandler = nullptr;
  uint32_t message_id = 0;
  std::unique_ptr<MessageData> pdata;
};

// Receives posted messages on the thread they were posted to. A handler's
// destructor drops every message still queued for it on any thread; a
// subclass whose OnMessage uses its own members calls ClearMessages() in its
// own destructor so that no message reaches a half-destroyed object.
class MessageHandler {
 public:
  MessageHandler() = default;
  MessageHandler(const MessageHandler&) = delete;
  MessageHandler& operator=(const MessageHandler&) = delete;
  virtual ~MessageHandler();

  virtual void OnMessage(Message* msg) = 0;

 protected:
  // Drops this handler's queued messages everywhere and waits for a dispatch
  // of it that is running on another thread to finish.
  void ClearMessages();
};

}  // namespace rtc

#endif  // RTC_BASE_MESSAGE_HANDLER_H_
