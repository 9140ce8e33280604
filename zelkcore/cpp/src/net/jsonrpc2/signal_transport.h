#ifndef NET_JSONRPC2_SIGNAL_TRANSPORT_H_
#define NET_JSONRPC2_SIGNAL_TRANSPORT_H_

#include <memory>
#include <optional>
#include <string>

#include "net/jsonrpc2/signal_link_stats.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace zelk {

// One message link to a signalling node (WebSocket or KCP). Outcomes arrive
// as signals, which a transport may emit on any of its threads; the signal
// client moves them onto its own thread.
class SignalTransport {
 public:
  // Endpoint protocol types of a node, as the service lists them.
  static constexpr int kTypeWebSocket = 0;
  static constexpr int kTypeKcp = 1;

  virtual ~SignalTransport() = default;

  // Starts connecting to the URL given at construction; SignalConnected or
  // SignalError tells the outcome. `timeout_ms` bounds the whole attempt.
  virtual void Connect(int timeout_ms) = 0;
  virtual bool IsConnected() = 0;
  // Closes the link; SignalClosed follows.
  virtual void Disconnect() = 0;
  // Sends one message. 0 when it was handed to the link, negative when it
  // was dropped (not connected).
  virtual int Send(const std::string& text, bool binary) = 0;
  // Detaches every receiver from the five signals.
  virtual void DisconnectAllSignals() = 0;
  // The link's statistics; absent when the transport has none yet.
  virtual std::optional<SignalLinkStats> GetStats() = 0;

  // 0: connected; anything else: the connect failed with that code.
  sigslot::signal1<int> SignalConnected;
  // A message from the peer: text, binary flag.
  sigslot::signal2<const std::string&, bool> SignalMessage;
  // The peer or the network ended the link: code, reason.
  sigslot::signal2<int, const std::string&> SignalDisconnect;
  // The link failed: code.
  sigslot::signal1<int> SignalError;
  // The link was closed by Disconnect: code.
  sigslot::signal1<int> SignalClosed;
};

// Makes the transport for an endpoint: a WebSocket client for type 0, the
// KCP transport for type 1. `url` already carries the client's query.
// Never null: an unknown type, or a protocol not built in, gets a transport
// whose Connect fails at once with SignalError, so endpoint fallback still
// runs.
std::unique_ptr<SignalTransport> CreateSignalTransport(int protocol_type, const std::string& url,
                                                       bool accept_invalid_certificates);

}  // namespace zelk

#endif  // NET_JSONRPC2_SIGNAL_TRANSPORT_H_
