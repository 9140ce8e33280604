#ifndef API_DATA_CHANNEL_INTERFACE_H_
#define API_DATA_CHANNEL_INTERFACE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "rtc_base/copy_on_write_buffer.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

// How a data channel is made (W3C RTCDataChannelInit).
struct DataChannelInit {
  // Old switch: false asks for an unreliable channel when neither limit
  // below is set (then no retransmissions).
  bool reliable = true;
  bool ordered = true;
  std::optional<int> maxRetransmitTime;  // ms
  std::optional<int> maxRetransmits;
  std::string protocol;
  // Both sides create it themselves with the same id; no DCEP.
  bool negotiated = false;
  int id = -1;
};

// One message: text (UTF-8) or binary.
struct DataBuffer {
  DataBuffer(const rtc::CopyOnWriteBuffer& data, bool binary) : data(data), binary(binary) {}
  explicit DataBuffer(const std::string& text) : data(text), binary(false) {}
  size_t size() const { return data.size(); }

  rtc::CopyOnWriteBuffer data;
  bool binary;
};

class DataChannelObserver {
 public:
  virtual void OnStateChange() = 0;
  virtual void OnMessage(const DataBuffer& buffer) = 0;
  // `sent_data_size` bytes left the buffer.
  virtual void OnBufferedAmountChange(uint64_t sent_data_size) { (void)sent_data_size; }

 protected:
  virtual ~DataChannelObserver() = default;
};

class DataChannelInterface : public rtc::RefCountInterface {
 public:
  enum DataState { kConnecting, kOpen, kClosing, kClosed };

  static const char* DataStateString(DataState state) {
    switch (state) {
      case kConnecting:
        return "connecting";
      case kOpen:
        return "open";
      case kClosing:
        return "closing";
      case kClosed:
        return "closed";
    }
    return "";
  }

  // Observer calls arrive on the signaling thread.
  virtual void RegisterObserver(DataChannelObserver* observer) = 0;
  virtual void UnregisterObserver() = 0;

  virtual std::string label() const = 0;
  virtual bool reliable() const = 0;
  virtual bool ordered() const = 0;
  virtual std::optional<int> maxRetransmitTime() const = 0;
  virtual std::optional<int> maxRetransmits() const = 0;
  virtual std::string protocol() const = 0;
  virtual bool negotiated() const = 0;
  virtual int id() const = 0;
  virtual DataState state() const = 0;
  virtual uint64_t buffered_amount() const = 0;
  virtual void Close() = 0;
  // Queues the message; false when the channel is not open or the message
  // is larger than the peer accepts.
  virtual bool Send(const DataBuffer& buffer) = 0;

 protected:
  ~DataChannelInterface() override = default;
};

}  // namespace webrtc

#endif  // API_DATA_CHANNEL_INTERFACE_H_
