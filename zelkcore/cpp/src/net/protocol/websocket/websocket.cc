#include "net/protocol/websocket/websocket.h"

#include <sys/socket.h>

#include <cerrno>

#include "rtc_base/logging.h"
#include "rtc_base/socket_server.h"
#include "rtc_base/ssl_adapter.h"
#include "rtc_base/thread.h"

namespace zelk {

WebSocket::WebSocket(bool use_tls, bool accept_invalid_certificates)
    : use_tls_(use_tls), accept_invalid_certificates_(accept_invalid_certificates) {}

WebSocket::~WebSocket() {
  SignalCloseEvent.disconnect_all();
  Abort();
}

int WebSocket::GetError() const { return socket_ ? socket_->GetError() : 0; }

bool WebSocket::CreateSocket(const rtc::SocketAddress& address) {
  rtc::Thread* thread = rtc::Thread::Current();
  rtc::SocketServer* server = thread ? thread->socketserver() : nullptr;
  if (server == nullptr) {
    RTC_LOG(LS_ERROR) << "WebSocket needs a thread with a socket server";
    return false;
  }
  int family = address.IsUnresolvedIP() ? AF_INET : address.family();
  rtc::AsyncSocket* raw = server->CreateAsyncSocket(family, SOCK_STREAM);
  if (raw == nullptr) {
    RTC_LOG(LS_ERROR) << "WebSocket could not create a socket";
    return false;
  }
  // Signalling messages are small and latency-bound: no Nagle delay.
  raw->SetOption(rtc::Socket::OPT_NODELAY, 1);
  if (use_tls_) {
    rtc::SSLAdapter* adapter = rtc::SSLAdapter::Create(raw);
    if (adapter == nullptr) {
      delete raw;
      return false;
    }
    adapter->SetIgnoreBadCert(accept_invalid_certificates_);
    ssl_ = adapter;
    socket_.reset(adapter);
  } else {
    socket_.reset(raw);
  }
  socket_->SignalReadEvent.connect(this, &WebSocket::OnReadEvent);
  socket_->SignalWriteEvent.connect(this, &WebSocket::OnWriteEvent);
  socket_->SignalConnectEvent.connect(this, &WebSocket::OnConnectEvent);
  socket_->SignalCloseEvent.connect(this, &WebSocket::OnCloseEvent);
  return true;
}

bool WebSocket::Connect(const rtc::SocketAddress& address) {
  if (!socket_ && !CreateSocket(address)) return false;
  if (use_tls_ && !StartSSL(address.hostname())) return false;
  if (socket_->Connect(address) < 0) {
    int error = socket_->GetError();
    if (error != EWOULDBLOCK && error != EAGAIN && error != EINPROGRESS) {
      RTC_LOG(LS_WARNING) << "WebSocket connect failed, error " << error;
      return false;
    }
  }
  return true;
}

bool WebSocket::StartSSL(const std::string& host) {
  if (!use_tls_ || ssl_ == nullptr) return false;
  ssl_->SetIgnoreBadCert(accept_invalid_certificates_);
  if (ssl_->StartSSL(host) != 0) {
    RTC_LOG(LS_ERROR) << "WebSocket could not start TLS toward " << host;
    return false;
  }
  state_ = kStateTlsStarted;
  return true;
}

bool WebSocket::Recv(char* buffer, size_t size, size_t* count) {
  if (!socket_) return false;
  int result = socket_->Recv(buffer, size, nullptr);
  if (result <= 0) return false;
  *count = static_cast<size_t>(result);
  return true;
}

bool WebSocket::Send(const char* data, size_t size) {
  send_buffer_.append(data, size);
  Flush();
  return true;
}

void WebSocket::Flush() {
  if (!socket_ || flushing_) return;
  flushing_ = true;
  while (!send_buffer_.empty()) {
    int sent = socket_->Send(send_buffer_.data(), send_buffer_.size());
    if (sent < 1) {
      int error = socket_->GetError();
      if (error != EWOULDBLOCK && error != EAGAIN && error != EINPROGRESS) {
        RTC_LOG(LS_ERROR) << "Send error: " << error;
        flushing_ = false;
        SignalWriteError();
        return;
      }
      break;  // the write event flushes again
    }
    send_buffer_.erase(0, static_cast<size_t>(sent));
  }
  flushing_ = false;
}

void WebSocket::Close() {
  if (state_ == kStateClosed) return;
  state_ = kStateClosed;
  if (socket_) socket_->Close();
  SignalClosed();
}

void WebSocket::Abort() {
  state_ = kStateClosed;
  send_buffer_.clear();
  if (!socket_) return;
  socket_->SignalReadEvent.disconnect(this);
  socket_->SignalWriteEvent.disconnect(this);
  socket_->SignalConnectEvent.disconnect(this);
  socket_->SignalCloseEvent.disconnect(this);
  socket_->Close();
  ssl_ = nullptr;
  // Abort may run inside one of the socket's own signals, which must not
  // destroy it: the deletion waits for the thread's next turn (and happens
  // with the dropped task if the thread stops first).
  rtc::Thread* thread = rtc::Thread::Current();
  if (thread == nullptr || thread->IsQuitting()) {
    socket_.reset();
    return;
  }
  std::shared_ptr<rtc::AsyncSocket> closed(socket_.release());
  thread->PostTask(RTC_FROM_HERE, [closed] {});
}

void WebSocket::OnConnectEvent(rtc::AsyncSocket* socket) {
  (void)socket;
  if (state_ == kStateTlsStarted) {
    state_ = kStateTlsConnected;
    SignalTlsConnected();
  } else {
    state_ = kStateConnected;
    SignalConnected();
  }
  Flush();
}

void WebSocket::OnReadEvent(rtc::AsyncSocket* socket) {
  (void)socket;
  SignalReadable();
}

void WebSocket::OnWriteEvent(rtc::AsyncSocket* socket) {
  (void)socket;
  Flush();
}

void WebSocket::OnCloseEvent(rtc::AsyncSocket* socket, int error) {
  (void)socket;
  SignalCloseEvent(error);
}

}  // namespace zelk
