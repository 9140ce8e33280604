#ifndef RTC_BASE_PHYSICAL_SOCKET_H_
#define RTC_BASE_PHYSICAL_SOCKET_H_

#include <cstdint>

#include "rtc_base/async_resolver_interface.h"
#include "rtc_base/async_socket.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace rtc {

class AsyncResolver;

// A BSD socket. Made by PhysicalSocketServer: non-blocking with events
// from that server's poll (on its thread), or blocking with no events.
// Connect to an unresolved name looks it up first (AsyncResolver), then
// connects; the outcome is SignalConnectEvent or SignalCloseEvent
// (EHOSTUNREACH when the name has no address). Off an rtc::Thread the
// lookup runs inside Connect. Use a socket only on its server's thread.
class PhysicalSocket : public AsyncSocket, public Dispatcher, public sigslot::has_slots<> {
 public:
  // `ss` null: a blocking socket.
  PhysicalSocket(PhysicalSocketServer* ss, int family, int type);
  // Takes over `fd`, an open and connected stream socket.
  PhysicalSocket(PhysicalSocketServer* ss, int fd, int family, int type, bool connected);
  ~PhysicalSocket() override;

  // Opens the descriptor; false (with GetError) when the system refuses.
  bool Create();

  SocketAddress GetLocalAddress() const override;
  SocketAddress GetRemoteAddress() const override;
  int Bind(const SocketAddress& addr) override;
  int Connect(const SocketAddress& addr) override;
  int Send(const void* data, size_t len) override;
  int SendTo(const void* data, size_t len, const SocketAddress& addr) override;
  int Recv(void* buffer, size_t len, int64_t* timestamp) override;
  int RecvFrom(void* buffer, size_t len, SocketAddress* from, int64_t* timestamp) override;
  int Listen(int backlog) override;
  AsyncSocket* Accept(SocketAddress* from) override;
  int Close() override;
  int GetError() const override { return error_; }
  void SetError(int error) override { error_ = error; }
  ConnState GetState() const override { return state_; }
  int GetOption(Option opt, int* value) override;
  int SetOption(Option opt, int value) override;

  // Dispatcher.
  int GetDescriptor() const override { return fd_; }
  uint64_t GetDescriptorEpoch() const override { return epoch_; }
  short GetRequestedEvents() const override;
  void OnEvent(short revents) override;
  void OnServerDestroyed() override { ss_ = nullptr; }

 private:
  bool EnsureOpen();
  // Reopens the descriptor for another family (before anything is bound).
  bool Reopen(int family);
  int DoConnect(const SocketAddress& addr);
  size_t ToSockAddr(const SocketAddress& addr, sockaddr_storage* out) const;
  void OnResolveResult(AsyncResolverInterface* resolver);
  void CloseWithError(int error);
  bool TranslateOption(Option opt, int* level, int* name) const;

  PhysicalSocketServer* ss_;  // null for a blocking socket or a dead server
  const bool blocking_;
  int family_;
  const int type_;
  int fd_ = -1;
  uint64_t epoch_ = 0;
  ConnState state_ = CS_CLOSED;
  int error_ = 0;
  bool bound_ = false;
  bool listening_ = false;
  bool connect_pending_ = false;  // a non-blocking connect runs
  bool read_enabled_ = true;      // SignalReadEvent may be raised
  bool write_enabled_ = false;    // a Send blocked: SignalWriteEvent wanted
  SocketAddress remote_;
  AsyncResolver* resolver_ = nullptr;
};

}  // namespace rtc

#endif  // RTC_BASE_PHYSICAL_SOCKET_H_
