#ifndef NET_JSONRPC2_FAILING_SIGNAL_TRANSPORT_H_
#define NET_JSONRPC2_FAILING_SIGNAL_TRANSPORT_H_

#include <optional>
#include <string>

#include "net/jsonrpc2/signal_transport.h"

namespace zelk {

// Stands for a protocol this build cannot speak: Connect fails at once
// with SignalError, so the signal client moves on to the next endpoint.
class FailingSignalTransport : public SignalTransport {
 public:
  // The code of that error.
  static constexpr int kUnsupportedCode = -100;

  FailingSignalTransport(int protocol_type, const std::string& url);
  ~FailingSignalTransport() override;

  void Connect(int timeout_ms) override;
  bool IsConnected() override { return false; }
  void Disconnect() override;
  int Send(const std::string& text, bool binary) override;
  void DisconnectAllSignals() override;
  std::optional<SignalLinkStats> GetStats() override { return std::nullopt; }

 private:
  const int protocol_type_;
};

}  // namespace zelk

#endif  // NET_JSONRPC2_FAILING_SIGNAL_TRANSPORT_H_
