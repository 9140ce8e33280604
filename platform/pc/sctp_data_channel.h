#ifndef PC_SCTP_DATA_CHANNEL_H_
#define PC_SCTP_DATA_CHANNEL_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "api/data_channel_interface.h"
#include "api/scoped_refptr.h"
#include "rtc_base/thread.h"

namespace webrtc {

class DataChannelController;

// One data channel over SCTP. Its protocol state lives on the network
// thread (driven by DataChannelController); Send and Close may come from any
// thread and are carried over; observer calls are posted to the signaling
// thread.
class SctpDataChannel : public DataChannelInterface {
 public:
  // What Send may leave waiting for SCTP; past it Send refuses the message
  // (and logs it), so a sender faster than the path learns of it instead of
  // growing the queue without end. What was accepted is still sent.
  static constexpr uint64_t kMaxBufferedAmount = 16 * 1024 * 1024;

  SctpDataChannel(DataChannelController* controller, const std::string& label,
                  const DataChannelInit& config, bool remotely_opened,
                  rtc::Thread* signaling_thread, rtc::Thread* network_thread);

  // DataChannelInterface
  void RegisterObserver(DataChannelObserver* observer) override;
  void UnregisterObserver() override;
  std::string label() const override { return label_; }
  bool reliable() const override;
  bool ordered() const override { return config_.ordered; }
  std::optional<int> maxRetransmitTime() const override { return config_.maxRetransmitTime; }
  std::optional<int> maxRetransmits() const override { return config_.maxRetransmits; }
  std::string protocol() const override { return config_.protocol; }
  bool negotiated() const override { return config_.negotiated; }
  int id() const override { return sid_.load(); }
  DataState state() const override { return state_.load(); }
  uint64_t buffered_amount() const override { return buffered_amount_.load(); }
  void Close() override;
  bool Send(const DataBuffer& buffer) override;

  // Network thread, from the controller.
  void SetSid(int sid) { sid_ = sid; }
  // The transport's limit (the peer's a=max-message-size at most); larger
  // messages are refused by Send.
  void SetMaxMessageSize(size_t size) { max_message_size_ = size; }
  const DataChannelInit& config() const { return config_; }
  void OnTransportReady();
  void OnAckReceived();
  void OnMessageReceived(uint32_t ppid, const std::string& data);
  void OnReadyToSend();
  void OnClosingProcedureStartedRemotely();
  void OnClosingProcedureComplete();
  void OnTransportClosed();
  size_t messages_dropped() const { return messages_dropped_; }

 protected:
  ~SctpDataChannel() override;

 private:
  struct Outgoing {
    std::string bytes;
    bool binary;
  };
  void SetState(DataState state);
  void SendQueued();
  void MaybeFinishClosing();

  DataChannelController* const controller_;
  const std::string label_;
  DataChannelInit config_;
  const bool remotely_opened_;
  rtc::Thread* const signaling_thread_;
  rtc::Thread* const network_thread_;

  std::atomic<int> sid_;
  std::atomic<DataState> state_{kConnecting};
  std::atomic<uint64_t> buffered_amount_{0};
  std::atomic<size_t> max_message_size_{65536};

  std::mutex observer_mu_;
  DataChannelObserver* observer_ = nullptr;

  // Network thread.
  std::deque<Outgoing> queue_;
  bool open_sent_ = false;
  bool ack_received_ = false;
  bool closing_requested_ = false;
  size_t messages_dropped_ = 0;
};

}  // namespace webrtc

#endif  // PC_SCTP_DATA_CHANNEL_H_
