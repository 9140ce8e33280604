#include "pc/data_channel_controller.h"

#include "pc/dcep_message.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {

namespace {
constexpr int kMaxSid = 1023;
}

DataChannelController::DataChannelController(rtc::Thread* signaling_thread,
                                             rtc::Thread* network_thread,
                                             NewChannelCallback on_remote_channel)
    : signaling_thread_(signaling_thread),
      network_thread_(network_thread),
      on_remote_channel_(std::move(on_remote_channel)) {}

DataChannelController::~DataChannelController() = default;

rtc::scoped_refptr<SctpDataChannel> DataChannelController::CreateDataChannel(
    const std::string& label, const DataChannelInit& config) {
  if (config.maxRetransmits && config.maxRetransmitTime) return nullptr;
  if ((config.maxRetransmits && *config.maxRetransmits < 0) ||
      (config.maxRetransmitTime && *config.maxRetransmitTime < 0)) {
    return nullptr;
  }
  if (config.id > kMaxSid || (config.negotiated && config.id < 0)) return nullptr;
  if (label.size() > 65535 || config.protocol.size() > 65535) return nullptr;
  if (network_thread_->IsCurrent()) return CreateOnNetwork(label, config, false);
  return network_thread_->Invoke<rtc::scoped_refptr<SctpDataChannel>>(
      RTC_FROM_HERE, [&] { return CreateOnNetwork(label, config, false); });
}

rtc::scoped_refptr<SctpDataChannel> DataChannelController::CreateOnNetwork(
    const std::string& label, const DataChannelInit& config, bool remote) {
  if (config.id >= 0 && channels_.count(config.id)) return nullptr;
  rtc::scoped_refptr<SctpDataChannel> channel(new rtc::RefCountedObject<SctpDataChannel>(
      this, label, config, remote, signaling_thread_, network_thread_));
  if (transport_) channel->SetMaxMessageSize(transport_->max_message_size());
  int sid = config.id;
  if (sid < 0 && role_known_) sid = AllocateSid();
  if (sid < 0) {
    if (role_known_) return nullptr;  // every id taken
    unassigned_.push_back(channel);
    return channel;
  }
  channel->SetSid(sid);
  channels_[sid] = channel;
  if (transport_) transport_->OpenStream(sid);
  if (transport_ready()) channel->OnTransportReady();
  return channel;
}

int DataChannelController::AllocateSid() {
  // The DTLS client takes even ids, the server odd ones (RFC 8832 6).
  for (int sid = role_ == rtc::SSL_CLIENT ? 0 : 1; sid <= kMaxSid; sid += 2) {
    if (!channels_.count(sid)) return sid;
  }
  return -1;
}

void DataChannelController::SetTransport(cricket::SctpTransport* transport, rtc::SSLRole role) {
  transport_ = transport;
  role_ = role;
  role_known_ = true;
  transport_->SignalAssociationChangeCommunicationUp.connect(
      this, &DataChannelController::OnAssociationUp);
  transport_->SignalReadyToSendData.connect(this, &DataChannelController::OnReadyToSend);
  transport_->SignalDataReceived.connect(this, &DataChannelController::OnDataReceived);
  transport_->SignalClosingProcedureStartedRemotely.connect(
      this, &DataChannelController::OnClosingStarted);
  transport_->SignalClosingProcedureComplete.connect(this,
                                                     &DataChannelController::OnClosingComplete);
  transport_->SignalClosedAbruptly.connect(this, &DataChannelController::OnClosedAbruptly);
  for (auto& ch : unassigned_) {
    int sid = AllocateSid();
    if (sid < 0) {
      ch->OnTransportClosed();
      continue;
    }
    ch->SetSid(sid);
    channels_[sid] = ch;
  }
  unassigned_.clear();
  for (auto& [sid, ch] : channels_) {
    transport_->OpenStream(sid);
    ch->SetMaxMessageSize(transport_->max_message_size());
  }
  if (transport_ready()) OnAssociationUp();
}

void DataChannelController::OnTransportGone() {
  OnClosedAbruptly();
  if (transport_) {
    transport_->SignalAssociationChangeCommunicationUp.disconnect(this);
    transport_->SignalReadyToSendData.disconnect(this);
    transport_->SignalDataReceived.disconnect(this);
    transport_->SignalClosingProcedureStartedRemotely.disconnect(this);
    transport_->SignalClosingProcedureComplete.disconnect(this);
    transport_->SignalClosedAbruptly.disconnect(this);
  }
  transport_ = nullptr;
}

cricket::SendDataResult DataChannelController::SendData(const cricket::SendDataParams& params,
                                                        const std::string& payload) {
  if (!transport_) return cricket::SendDataResult::kError;
  return transport_->SendData(params, payload);
}

bool DataChannelController::ResetStream(int sid) {
  return transport_ && transport_->ResetStream(sid);
}

size_t DataChannelController::max_message_size() const {
  return transport_ ? static_cast<size_t>(transport_->max_message_size()) : 65536;
}

void DataChannelController::OnChannelClosed(int sid) { channels_.erase(sid); }

void DataChannelController::OnAssociationUp() {
  // Copy: opening may add or remove channels.
  auto channels = channels_;
  for (auto& [sid, ch] : channels) ch->OnTransportReady();
}

void DataChannelController::OnReadyToSend() {
  auto channels = channels_;
  for (auto& [sid, ch] : channels) ch->OnReadyToSend();
}

void DataChannelController::OnDataReceived(int sid, uint32_t ppid, const std::string& data) {
  if (ppid == kPpidDcep) {
    if (IsDcepOpen(data)) {
      DcepOpenMessage open;
      if (!ParseDcepOpen(data, &open) || channels_.count(sid)) {
        RTC_LOG(LS_WARNING) << "DCEP: bad or conflicting open on stream " << sid << ", dropped";
        ++unknown_messages_;
        return;
      }
      DataChannelInit config;
      config.ordered = open.ordered;
      config.maxRetransmits = open.max_retransmits;
      config.maxRetransmitTime = open.max_retransmit_time;
      config.protocol = open.protocol;
      config.id = sid;
      cricket::SendDataParams params;
      params.sid = sid;
      params.ppid = kPpidDcep;
      if (!transport_ ||
          transport_->SendData(params, WriteDcepAck()) != cricket::SendDataResult::kSuccess) {
        RTC_LOG(LS_WARNING) << "DCEP: could not acknowledge stream " << sid;
      }
      rtc::scoped_refptr<SctpDataChannel> ch = CreateOnNetwork(open.label, config, true);
      if (!ch) return;
      NewChannelCallback cb = on_remote_channel_;
      if (cb) {
        signaling_thread_->PostTask(RTC_FROM_HERE, [cb, ch]() { cb(ch); });
      }
      return;
    }
    auto it = channels_.find(sid);
    if (IsDcepAck(data) && it != channels_.end()) {
      it->second->OnAckReceived();
      return;
    }
    RTC_LOG(LS_WARNING) << "DCEP: unknown message on stream " << sid << ", dropped";
    ++unknown_messages_;
    return;
  }
  auto it = channels_.find(sid);
  if (it == channels_.end() || (ppid != kPpidText && ppid != kPpidBinary)) {
    ++unknown_messages_;
    return;
  }
  it->second->OnMessageReceived(ppid, data);
}

void DataChannelController::OnClosingStarted(int sid) {
  auto it = channels_.find(sid);
  if (it != channels_.end()) it->second->OnClosingProcedureStartedRemotely();
}

void DataChannelController::OnClosingComplete(int sid) {
  auto it = channels_.find(sid);
  if (it == channels_.end()) return;
  rtc::scoped_refptr<SctpDataChannel> ch = it->second;
  channels_.erase(it);
  ch->OnClosingProcedureComplete();
}

void DataChannelController::OnClosedAbruptly() {
  auto channels = channels_;
  channels_.clear();
  for (auto& [sid, ch] : channels) ch->OnTransportClosed();
  for (auto& ch : unassigned_) ch->OnTransportClosed();
  unassigned_.clear();
}

}  // namespace webrtc
