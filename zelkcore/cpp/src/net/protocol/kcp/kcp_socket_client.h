#ifndef NET_PROTOCOL_KCP_KCP_SOCKET_CLIENT_H_
#define NET_PROTOCOL_KCP_KCP_SOCKET_CLIENT_H_

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/jsonrpc2/signal_transport.h"
#include "net/protocol/kcp/client.h"

namespace zelk {

// The signalling transport for nodes whose endpoint protocol is KCP, over a
// KcpClient. Its signals are emitted on the client's event thread, each under
// the transport's lock, which DisconnectAllSignals takes too.
//
//   open            -> SignalConnected(0)
//   message(text)   -> SignalMessage(text, false)
//   close(code != 0)-> SignalDisconnect(code, "kcp server close")
//   close(0)        -> SignalClosed(0)
//   fail(code)      -> SignalError(code)
class KcpSocketClient : public SignalTransport {
 public:
  static constexpr char kServerCloseReason[] = "kcp server close";

  // `url` is the endpoint's URL with the signal client's query.
  explicit KcpSocketClient(const std::string& url);
  // Closes a client that is still running and joins its threads.
  ~KcpSocketClient() override;

  void Connect(int timeout_ms) override;
  bool IsConnected() override;
  void Disconnect() override;
  // 0, or the client's refusal code (412 not connected, 413 before the
  // login answer, 414 no session); -1 without a client.
  int Send(const std::string& text, bool binary) override;
  void DisconnectAllSignals() override;
  std::optional<SignalLinkStats> GetStats() override;

 private:
  static void OnOpen(void* user);
  static void OnMessage(void* user, const std::string& text);
  static void OnClose(void* user, int code);
  static void OnFail(void* user, int code);
  void DropClient();

  const std::string url_;
  std::unique_ptr<KcpClient> client_;  // owner thread only
  std::mutex signal_mu_;
};

}  // namespace zelk

#endif  // NET_PROTOCOL_KCP_KCP_SOCKET_CLIENT_H_
