#include "net/http/socketpool.h"

#include <sys/socket.h>

#include "rtc_base/logging.h"
#include "rtc_base/socket.h"

namespace zelk {

SocketPool::SocketPool(rtc::SocketFactory* factory) : factory_(factory) {}

SocketPool::~SocketPool() {
  if (stream_) stream_->SignalEvent.disconnect(this);
}

rtc::StreamInterface* SocketPool::RequestConnectedStream(const rtc::SocketAddress& remote,
                                                         int* error) {
  if (!stream_) {
    RTC_LOG(LS_VERBOSE) << "Creating new socket";
    stream_ = std::make_unique<AsyncSocketStream>();
  }
  if (stream_->GetState() == rtc::SS_OPEN && remote == remote_) {
    RTC_LOG(LS_VERBOSE) << "Reusing connection to: " << remote.ToString();
  } else {
    remote_ = remote;
    stream_->Close();
    // A fresh socket for every connection: a TLS socket is bound to the
    // name it verifies, and a closed one cannot be connected again.
    int family = remote.IsUnresolvedIP() ? AF_INET : remote.family();
    rtc::AsyncSocket* socket = factory_->CreateAsyncSocket(family, SOCK_STREAM);
    if (!socket) {
      *error = -1;
      return nullptr;
    }
    stream_->Attach(socket);
    if (socket->Connect(remote) != 0 && !rtc::IsBlockingError(socket->GetError())) {
      *error = socket->GetError();
      return nullptr;
    }
    ++connections_opened_;
    RTC_LOG(LS_VERBOSE) << "Opening connection to: " << remote.ToString();
  }
  stream_->SignalEvent.disconnect(this);
  checked_out_ = true;
  *error = 0;
  return stream_.get();
}

void SocketPool::ReleaseConnectedStream(rtc::StreamInterface* stream) {
  if (!stream || stream != stream_.get()) return;
  checked_out_ = false;
  stream_->SignalEvent.disconnect(this);
  stream_->SignalEvent.connect(this, &SocketPool::OnStreamEvent);
}

void SocketPool::OnStreamEvent(rtc::StreamInterface* stream, int events, int error) {
  if (events == rtc::SE_WRITE) {
    RTC_LOG(LS_VERBOSE) << "Pooled Socket unexpectedly writable: ignoring";
    return;
  }
  if (events & rtc::SE_CLOSE) {
    RTC_LOG(LS_VERBOSE) << "Connection closed with error: " << error;
  } else {
    RTC_LOG(LS_VERBOSE) << "Pooled Socket unexpectedly readable: closing";
  }
  stream->Close();
}

}  // namespace zelk
