#include "net/protocol/kcp/kcp_socket_client.h"

#include "net/protocol/kcp/kcp_link_stats.h"
#include "rtc_base/logging.h"

namespace zelk {

KcpSocketClient::KcpSocketClient(const std::string& url) : url_(url) {}

KcpSocketClient::~KcpSocketClient() {
  ZLOG(LS_INFO) << "~KcpSocketClient";
  DropClient();
}

void KcpSocketClient::DropClient() {
  if (!client_) return;
  // Unregistering waits for a callback that is running; after it none runs,
  // and the client's destructor closes the link and joins its threads.
  client_->UnregisterOpen();
  client_->UnregisterMessage();
  client_->UnregisterClose();
  client_->UnregisterFail();
  client_.reset();
}

void KcpSocketClient::Connect(int timeout_ms) {
  // A client still running is closed and joined before it is replaced.
  DropClient();
  client_ = std::make_unique<KcpClient>(timeout_ms);
  client_->RegisterOpen("open", this, &KcpSocketClient::OnOpen);
  client_->RegisterMessage("message", this, &KcpSocketClient::OnMessage);
  client_->RegisterClose("close", this, &KcpSocketClient::OnClose);
  client_->RegisterFail("fail", this, &KcpSocketClient::OnFail);
  client_->Connect(url_);
}

bool KcpSocketClient::IsConnected() {
  if (!client_) {
    ZLOG(LS_WARNING) << "kcp_client_instance is null";
    return false;
  }
  return client_->connected();
}

void KcpSocketClient::Disconnect() {
  if (!client_) {
    ZLOG(LS_WARNING) << "kcp_client_instance is null";
    return;
  }
  client_->Close(0);
}

int KcpSocketClient::Send(const std::string& text, bool /*binary*/) {
  if (!client_) {
    ZLOG(LS_WARNING) << "kcp_client_instance is null";
    return -1;
  }
  return client_->Send(text);
}

void KcpSocketClient::DisconnectAllSignals() {
  std::lock_guard<std::mutex> lock(signal_mu_);
  SignalConnected.disconnect_all();
  SignalMessage.disconnect_all();
  SignalDisconnect.disconnect_all();
  SignalError.disconnect_all();
  SignalClosed.disconnect_all();
}

std::optional<SignalLinkStats> KcpSocketClient::GetStats() {
  KcpLinkStats kcp;
  if (!client_ || !client_->GetStats(&kcp)) return std::nullopt;
  SignalLinkStats stats;
  stats.protocolType = SignalLinkStats::kProtocolKcp;
  stats.lostSequence = kcp.lost_sequence;
  stats.downLinkLostRate = static_cast<int>(kcp.down_link_lost_rate);
  stats.upLinkLostRate = static_cast<int>(kcp.up_link_lost_rate);
  stats.minRtt = static_cast<int>(kcp.min_rtt);
  stats.maxRtt = static_cast<int>(kcp.max_rtt);
  stats.avgRtt = kcp.avg_rtt;
  stats.sendCount = static_cast<int>(kcp.send_count);
  stats.resendCount = static_cast<int>(kcp.resend_count);
  stats.duplicateCount = static_cast<int>(kcp.duplicate_count);
  stats.receiveCount = static_cast<int>(kcp.receive_count);
  stats.receiveSize = static_cast<int>(kcp.receive_size);
  return stats;
}

void KcpSocketClient::OnOpen(void* user) {
  auto* self = static_cast<KcpSocketClient*>(user);
  std::lock_guard<std::mutex> lock(self->signal_mu_);
  self->SignalConnected(0);
}

void KcpSocketClient::OnMessage(void* user, const std::string& text) {
  auto* self = static_cast<KcpSocketClient*>(user);
  std::lock_guard<std::mutex> lock(self->signal_mu_);
  self->SignalMessage(text, false);
}

void KcpSocketClient::OnClose(void* user, int code) {
  auto* self = static_cast<KcpSocketClient*>(user);
  std::lock_guard<std::mutex> lock(self->signal_mu_);
  if (code != 0) {
    self->SignalDisconnect(code, kServerCloseReason);
  } else {
    self->SignalClosed(0);
  }
}

void KcpSocketClient::OnFail(void* user, int code) {
  auto* self = static_cast<KcpSocketClient*>(user);
  std::lock_guard<std::mutex> lock(self->signal_mu_);
  self->SignalError(code);
}

}  // namespace zelk
