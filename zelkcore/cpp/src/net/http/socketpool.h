#ifndef NET_HTTP_SOCKETPOOL_H_
#define NET_HTTP_SOCKETPOOL_H_

// Lends the connection of an exchange and keeps it open between the
// requests of that exchange (redirects on the same host, retries). Holds
// at most one connection, lent to one borrower at a time. Single-threaded.

#include <memory>

#include "net/http/async_socket_stream.h"
#include "rtc_base/socket_address.h"
#include "rtc_base/socket_factory.h"
#include "rtc_base/stream.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace zelk {

class SocketPool : public sigslot::has_slots<> {
 public:
  explicit SocketPool(rtc::SocketFactory* factory);  // not owned
  ~SocketPool() override;

  // A stream to `remote`, open or still opening; null with *error set.
  virtual rtc::StreamInterface* RequestConnectedStream(const rtc::SocketAddress& remote,
                                                       int* error);
  virtual void ReleaseConnectedStream(rtc::StreamInterface* stream);

  // Connections opened so far (a reused one is not counted again).
  int connections_opened() const { return connections_opened_; }

 private:
  void OnStreamEvent(rtc::StreamInterface* stream, int events, int error);

  rtc::SocketFactory* const factory_;
  std::unique_ptr<AsyncSocketStream> stream_;
  rtc::SocketAddress remote_;
  bool checked_out_ = false;
  int connections_opened_ = 0;
};

}  // namespace zelk

#endif  // NET_HTTP_SOCKETPOOL_H_
