#include "net/jsonrpc2/failing_signal_transport.h"

#include "rtc_base/logging.h"

namespace zelk {

FailingSignalTransport::FailingSignalTransport(int protocol_type, const std::string& url)
    : protocol_type_(protocol_type) {
  (void)url;  // it carries the token: never logged
}

FailingSignalTransport::~FailingSignalTransport() = default;

void FailingSignalTransport::Connect(int timeout_ms) {
  (void)timeout_ms;
  ZLOG(LS_WARNING) << "no transport for protocol type " << protocol_type_;
  SignalError(kUnsupportedCode);
}

void FailingSignalTransport::Disconnect() {}

int FailingSignalTransport::Send(const std::string& text, bool binary) {
  (void)text;
  (void)binary;
  return -1;
}

void FailingSignalTransport::DisconnectAllSignals() {
  SignalConnected.disconnect_all();
  SignalMessage.disconnect_all();
  SignalDisconnect.disconnect_all();
  SignalError.disconnect_all();
  SignalClosed.disconnect_all();
}

}  // namespace zelk
