#include <memory>
#include <string>

#include "net/jsonrpc2/failing_signal_transport.h"
#include "net/jsonrpc2/signal_transport.h"
#include "net/protocol/kcp/kcp_socket_client.h"
#include "net/protocol/websocket/websocketclient.h"

namespace zelk {

std::unique_ptr<SignalTransport> CreateSignalTransport(int protocol_type, const std::string& url,
                                                       bool accept_invalid_certificates) {
  switch (protocol_type) {
    case SignalTransport::kTypeWebSocket:
      return std::make_unique<WebSocketClient>(url, accept_invalid_certificates);
    case SignalTransport::kTypeKcp:
      return std::make_unique<KcpSocketClient>(url);
    default:
      return std::make_unique<FailingSignalTransport>(protocol_type, url);
  }
}

}  // namespace zelk
