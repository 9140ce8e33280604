/*
 * Implements a data channel whose outgoing messages wait in a queue on the network thread until
 * SCTP takes them. Send reserves room in an atomic counter on the caller's thread and posts the
 * message; SendQueued drains the queue and runs again when the transport can send.
 * OnTransportReady opens the channel, and a local close lets the queue empty before the stream is
 * reset. Posted tasks hold a reference, so the channel lives until they have run.
 */
#include "pc/sctp_data_channel.h"

#include "pc/data_channel_controller.h"
#include "pc/dcep_message.h"
#include "rtc_base/logging.h"

namespace webrtc {

SctpDataChannel::SctpDataChannel(DataChannelController* controller, const std::string& label,
                                 const DataChannelInit& config, bool remotely_opened,
                                 rtc::Thread* signaling_thread, rtc::Thread* network_thread)
    : controller_(controller),
      label_(label),
      config_(config),
      remotely_opened_(remotely_opened),
      signaling_thread_(signaling_thread),
      network_thread_(network_thread),
      sid_(config.id) {
  // The old "unreliable" switch without limits means no retransmissions.
  if (!config_.reliable && !config_.maxRetransmits && !config_.maxRetransmitTime) {
    config_.maxRetransmits = 0;
  }
}

SctpDataChannel::~SctpDataChannel() = default;

void SctpDataChannel::RegisterObserver(DataChannelObserver* observer) {
  std::lock_guard<std::mutex> lock(observer_mu_);
  observer_ = observer;
}

void SctpDataChannel::UnregisterObserver() {
  // Callbacks run with this mutex held, so once this returns none is running or can still reach
  // the old observer. For the same reason it must not be called from inside a callback.
  std::lock_guard<std::mutex> lock(observer_mu_);
  observer_ = nullptr;
}

bool SctpDataChannel::reliable() const {
  return !config_.maxRetransmits && !config_.maxRetransmitTime;
}

bool SctpDataChannel::Send(const DataBuffer& buffer) {
  if (state_ != kOpen) return false;
  if (buffer.size() > max_message_size_) {
    RTC_LOG(LS_WARNING) << "Data channel " << label_ << ": message of " << buffer.size()
                        << " bytes exceeds the limit of " << max_message_size_.load();
    return false;
  }
  const uint64_t size = buffer.size();
  uint64_t buffered = buffered_amount_.load();
  // Room is claimed before queueing, so concurrent senders can't pass the cap together. If another
  // thread changes the counter, the exchange fails, reloads `buffered` and the limit is checked
  // again. With 15 MiB buffered, a message of 1 MiB just fits and one byte more is refused.
  do {
    if (buffered + size > kMaxBufferedAmount) {
      RTC_LOG(LS_WARNING) << "Data channel " << label_ << ": send queue full (" << buffered
                          << " bytes buffered), message of " << size << " refused";
      return false;
    }
  } while (!buffered_amount_.compare_exchange_weak(buffered, buffered + size));
  rtc::scoped_refptr<SctpDataChannel> self(this);
  Outgoing out{buffer.data.ToString(), buffer.binary};
  network_thread_->PostTask(RTC_FROM_HERE, [self, out]() {
    self->queue_.push_back(out);
    self->SendQueued();
  });
  return true;
}

void SctpDataChannel::Close() {
  rtc::scoped_refptr<SctpDataChannel> self(this);
  network_thread_->PostTask(RTC_FROM_HERE, [self]() {
    // A second Close, or one after the peer has begun closing, does nothing.
    if (self->state_ == kClosed || self->closing_requested_) return;
    self->closing_requested_ = true;
    self->SetState(kClosing);
    self->MaybeFinishClosing();
  });
}

void SctpDataChannel::SendQueued() {
  // Sending goes on in kClosing, so messages accepted before Close still leave.
  while (!queue_.empty() && (state_ == kOpen || state_ == kClosing) &&
         controller_->transport_ready()) {
    const Outgoing& out = queue_.front();
    cricket::SendDataParams params;
    params.sid = sid_;
    params.ppid = out.binary ? kPpidBinary : kPpidText;
    // Until the peer acknowledges the open, messages stay ordered (RFC 8832 6).
    params.ordered = config_.ordered || (!config_.negotiated && !remotely_opened_ && !ack_received_);
    params.max_rtx_count = config_.maxRetransmits;
    params.max_rtx_ms = config_.maxRetransmitTime;
    cricket::SendDataResult r = controller_->SendData(params, out.bytes);
    // The message stays at the front for the next attempt, normally from OnReadyToSend.
    if (r == cricket::SendDataResult::kBlock) return;
    // Taken before pop_front, which destroys what `out` refers to. A failed message also leaves
    // the queue, so it can't hold up those behind it.
    size_t size = out.bytes.size();
    if (r == cricket::SendDataResult::kError) {
      RTC_LOG(LS_WARNING) << "Data channel " << label_ << ": message of " << size << " lost";
      ++messages_dropped_;
    }
    queue_.pop_front();
    buffered_amount_ -= size;
    rtc::scoped_refptr<SctpDataChannel> self(this);
    signaling_thread_->PostTask(RTC_FROM_HERE, [self, size]() {
      std::lock_guard<std::mutex> lock(self->observer_mu_);
      if (self->observer_) self->observer_->OnBufferedAmountChange(size);
    });
  }
  MaybeFinishClosing();
}

void SctpDataChannel::MaybeFinishClosing() {
  if (!closing_requested_ || !queue_.empty() || state_ == kClosed) return;
  // When ResetStream succeeds, the channel stays in kClosing until OnClosingProcedureComplete. If
  // no reset can be started there is nothing to wait for, so it closes at once, and the controller
  // is told only if a stream id was assigned.
  if (sid_ < 0 || !controller_->transport_ready() || !controller_->ResetStream(sid_)) {
    SetState(kClosed);
    if (sid_ >= 0) controller_->OnChannelClosed(sid_);
  }
}

void SctpDataChannel::OnTransportReady() {
  if (state_ != kConnecting) return;
  // Neither kind has an open message to send from this side, so both can carry data at once.
  if (config_.negotiated || remotely_opened_) {
    SetState(kOpen);
    SendQueued();
    return;
  }
  if (!open_sent_) {
    DcepOpenMessage open;
    open.ordered = config_.ordered;
    open.max_retransmits = config_.maxRetransmits;
    // The open message carries one limit at most; the retransmit count wins if both are set.
    open.max_retransmit_time = config_.maxRetransmits ? std::nullopt : config_.maxRetransmitTime;
    open.label = label_;
    open.protocol = config_.protocol;
    cricket::SendDataParams params;
    params.sid = sid_;
    params.ppid = kPpidDcep;
    if (controller_->SendData(params, WriteDcepOpen(open)) != cricket::SendDataResult::kSuccess) {
      return;  // retried when the transport can send again
    }
    open_sent_ = true;
  }
  // The peer's acknowledgement isn't awaited. Until it comes, SendQueued forces ordered delivery.
  SetState(kOpen);
  SendQueued();
}

void SctpDataChannel::OnAckReceived() { ack_received_ = true; }

void SctpDataChannel::OnMessageReceived(uint32_t ppid, const std::string& data) {
  if (state_ != kOpen && state_ != kClosing) {
    ++messages_dropped_;
    return;
  }
  // Data from the peer implies it took our open (RFC 8832 6).
  ack_received_ = true;
  bool binary = ppid == kPpidBinary;
  rtc::scoped_refptr<SctpDataChannel> self(this);
  signaling_thread_->PostTask(RTC_FROM_HERE, [self, data, binary]() {
    std::lock_guard<std::mutex> lock(self->observer_mu_);
    if (self->observer_) {
      self->observer_->OnMessage(DataBuffer(rtc::CopyOnWriteBuffer(data), binary));
    }
  });
}

void SctpDataChannel::OnReadyToSend() {
  if (state_ == kConnecting) OnTransportReady();
  SendQueued();
}

void SctpDataChannel::OnClosingProcedureStartedRemotely() {
  if (state_ == kClosed) return;
  closing_requested_ = true;
  SetState(kClosing);
}

void SctpDataChannel::OnClosingProcedureComplete() {
  // Waiting messages are discarded here without an OnBufferedAmountChange for them.
  queue_.clear();
  buffered_amount_ = 0;
  SetState(kClosed);
}

void SctpDataChannel::OnTransportClosed() {
  queue_.clear();
  buffered_amount_ = 0;
  SetState(kClosed);
}

void SctpDataChannel::SetState(DataState state) {
  // Repeating a state causes no log line and no callback. OnStateChange carries no state, and
  // state() may have moved on by the time the posted task runs.
  if (state_ == state) return;
  RTC_LOG(LS_INFO) << "Data channel " << label_ << " (" << sid_.load() << "): "
                   << DataStateString(state_) << " -> " << DataStateString(state);
  state_ = state;
  rtc::scoped_refptr<SctpDataChannel> self(this);
  signaling_thread_->PostTask(RTC_FROM_HERE, [self]() {
    std::lock_guard<std::mutex> lock(self->observer_mu_);
    if (self->observer_) self->observer_->OnStateChange();
  });
}

}  // namespace webrtc
