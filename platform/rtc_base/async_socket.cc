#include "rtc_base/async_socket.h"

namespace rtc {

AsyncSocketAdapter::AsyncSocketAdapter(AsyncSocket* socket) : socket_(socket) {
  socket_->SignalConnectEvent.connect(this, &AsyncSocketAdapter::OnConnectEvent);
  socket_->SignalReadEvent.connect(this, &AsyncSocketAdapter::OnReadEvent);
  socket_->SignalWriteEvent.connect(this, &AsyncSocketAdapter::OnWriteEvent);
  socket_->SignalCloseEvent.connect(this, &AsyncSocketAdapter::OnCloseEvent);
}

AsyncSocketAdapter::~AsyncSocketAdapter() = default;

SocketAddress AsyncSocketAdapter::GetLocalAddress() const { return socket_->GetLocalAddress(); }
SocketAddress AsyncSocketAdapter::GetRemoteAddress() const { return socket_->GetRemoteAddress(); }
int AsyncSocketAdapter::Bind(const SocketAddress& addr) { return socket_->Bind(addr); }
int AsyncSocketAdapter::Connect(const SocketAddress& addr) { return socket_->Connect(addr); }
int AsyncSocketAdapter::Send(const void* data, size_t len) { return socket_->Send(data, len); }
int AsyncSocketAdapter::SendTo(const void* data, size_t len, const SocketAddress& addr) {
  return socket_->SendTo(data, len, addr);
}
int AsyncSocketAdapter::Recv(void* buffer, size_t len, int64_t* timestamp) {
  return socket_->Recv(buffer, len, timestamp);
}
int AsyncSocketAdapter::RecvFrom(void* buffer, size_t len, SocketAddress* from,
                                 int64_t* timestamp) {
  return socket_->RecvFrom(buffer, len, from, timestamp);
}
int AsyncSocketAdapter::Listen(int backlog) { return socket_->Listen(backlog); }
AsyncSocket* AsyncSocketAdapter::Accept(SocketAddress* from) { return socket_->Accept(from); }
int AsyncSocketAdapter::Close() { return socket_->Close(); }
int AsyncSocketAdapter::GetError() const { return socket_->GetError(); }
void AsyncSocketAdapter::SetError(int error) { socket_->SetError(error); }
Socket::ConnState AsyncSocketAdapter::GetState() const { return socket_->GetState(); }
int AsyncSocketAdapter::GetOption(Option opt, int* value) { return socket_->GetOption(opt, value); }
int AsyncSocketAdapter::SetOption(Option opt, int value) { return socket_->SetOption(opt, value); }

void AsyncSocketAdapter::OnConnectEvent(AsyncSocket*) { SignalConnectEvent(this); }
void AsyncSocketAdapter::OnReadEvent(AsyncSocket*) { SignalReadEvent(this); }
void AsyncSocketAdapter::OnWriteEvent(AsyncSocket*) { SignalWriteEvent(this); }
void AsyncSocketAdapter::OnCloseEvent(AsyncSocket*, int error) { SignalCloseEvent(this, error); }

}  // namespace rtc
