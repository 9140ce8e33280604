#ifndef NET_HTTP_ASYNC_SOCKET_STREAM_H_
#define NET_HTTP_ASYNC_SOCKET_STREAM_H_

// A connected (or connecting) asynchronous socket seen as a stream: socket
// readiness becomes stream events. Lives on the socket's thread.

#include <memory>

#include "rtc_base/async_socket.h"
#include "rtc_base/stream.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace zelk {

class AsyncSocketStream : public rtc::StreamInterface, public sigslot::has_slots<> {
 public:
  explicit AsyncSocketStream(rtc::AsyncSocket* socket = nullptr);  // takes ownership
  ~AsyncSocketStream() override;

  // Replaces the socket (the old one is destroyed at the next replacement
  // or with the stream); null leaves none.
  void Attach(rtc::AsyncSocket* socket);
  rtc::AsyncSocket* socket() const { return socket_.get(); }

  rtc::StreamState GetState() const override;
  rtc::StreamResult Read(void* buffer, size_t buffer_len, size_t* read, int* error) override;
  rtc::StreamResult Write(const void* data, size_t data_len, size_t* written,
                          int* error) override;
  void Close() override;

 private:
  void OnConnectEvent(rtc::AsyncSocket* socket);
  void OnReadEvent(rtc::AsyncSocket* socket);
  void OnWriteEvent(rtc::AsyncSocket* socket);
  void OnCloseEvent(rtc::AsyncSocket* socket, int error);

  std::unique_ptr<rtc::AsyncSocket> socket_;
  std::unique_ptr<rtc::AsyncSocket> retired_;
};

}  // namespace zelk

#endif  // NET_HTTP_ASYNC_SOCKET_STREAM_H_
