#include "net/http/async_socket_stream.h"

#include "rtc_base/socket.h"

namespace zelk {

AsyncSocketStream::AsyncSocketStream(rtc::AsyncSocket* socket) { Attach(socket); }

AsyncSocketStream::~AsyncSocketStream() {
  Attach(nullptr);
  retired_.reset();
}

void AsyncSocketStream::Attach(rtc::AsyncSocket* socket) {
  if (socket_) {
    socket_->SignalConnectEvent.disconnect(this);
    socket_->SignalReadEvent.disconnect(this);
    socket_->SignalWriteEvent.disconnect(this);
    socket_->SignalCloseEvent.disconnect(this);
  }
  // The old socket may be emitting the very event that led here (a redirect
  // decided inside its read event): keep it until the next replacement.
  retired_ = std::move(socket_);
  socket_.reset(socket);
  if (socket_) {
    socket_->SignalConnectEvent.connect(this, &AsyncSocketStream::OnConnectEvent);
    socket_->SignalReadEvent.connect(this, &AsyncSocketStream::OnReadEvent);
    socket_->SignalWriteEvent.connect(this, &AsyncSocketStream::OnWriteEvent);
    socket_->SignalCloseEvent.connect(this, &AsyncSocketStream::OnCloseEvent);
  }
}

rtc::StreamState AsyncSocketStream::GetState() const {
  if (!socket_) return rtc::SS_CLOSED;
  switch (socket_->GetState()) {
    case rtc::Socket::CS_CONNECTED:
      return rtc::SS_OPEN;
    case rtc::Socket::CS_CONNECTING:
      return rtc::SS_OPENING;
    case rtc::Socket::CS_CLOSED:
    default:
      return rtc::SS_CLOSED;
  }
}

rtc::StreamResult AsyncSocketStream::Read(void* buffer, size_t buffer_len, size_t* read,
                                          int* error) {
  if (!socket_) {
    if (error) *error = ENOTCONN;
    return rtc::SR_ERROR;
  }
  int result = socket_->Recv(buffer, buffer_len, nullptr);
  if (result < 0) {
    if (socket_->IsBlocking()) return rtc::SR_BLOCK;
    if (error) *error = socket_->GetError();
    return rtc::SR_ERROR;
  }
  if (result == 0 && buffer_len > 0) return rtc::SR_EOS;
  if (read) *read = static_cast<size_t>(result);
  return rtc::SR_SUCCESS;
}

rtc::StreamResult AsyncSocketStream::Write(const void* data, size_t data_len, size_t* written,
                                           int* error) {
  if (!socket_) {
    if (error) *error = ENOTCONN;
    return rtc::SR_ERROR;
  }
  int result = socket_->Send(data, data_len);
  if (result < 0) {
    if (socket_->IsBlocking()) return rtc::SR_BLOCK;
    if (error) *error = socket_->GetError();
    return rtc::SR_ERROR;
  }
  if (written) *written = static_cast<size_t>(result);
  return rtc::SR_SUCCESS;
}

void AsyncSocketStream::Close() {
  if (socket_) socket_->Close();
}

void AsyncSocketStream::OnConnectEvent(rtc::AsyncSocket* /*socket*/) {
  SignalEvent(this, rtc::SE_OPEN | rtc::SE_READ | rtc::SE_WRITE, 0);
}
void AsyncSocketStream::OnReadEvent(rtc::AsyncSocket* /*socket*/) {
  SignalEvent(this, rtc::SE_READ, 0);
}
void AsyncSocketStream::OnWriteEvent(rtc::AsyncSocket* /*socket*/) {
  SignalEvent(this, rtc::SE_WRITE, 0);
}
void AsyncSocketStream::OnCloseEvent(rtc::AsyncSocket* /*socket*/, int error) {
  // "Would block" never ends a connection; a socket that closes with it has
  // ended in order (a TLS session closed by the peer's close_notify).
  if (rtc::IsBlockingError(error)) error = 0;
  SignalEvent(this, rtc::SE_CLOSE, error);
}

}  // namespace zelk
