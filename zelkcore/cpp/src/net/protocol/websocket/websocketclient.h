#ifndef NET_PROTOCOL_WEBSOCKET_WEBSOCKETCLIENT_H_
#define NET_PROTOCOL_WEBSOCKET_WEBSOCKETCLIENT_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "net/jsonrpc2/signal_transport.h"
#include "net/protocol/websocket/url.h"
#include "net/protocol/websocket/websocket.h"
#include "net/protocol/websocket/websocket_frame_codec.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/thread.h"

namespace zelk {

// The signalling transport for WebSocket endpoints: TCP or TLS, the HTTP
// upgrade, then one text frame per message.
//
// Lives on the thread that calls Connect, which must have a socket server;
// its signals are emitted there.
//
// Codes it reports:
// - SignalConnected(0) after the upgrade; (kHandshakeFailed) when the
//   answer is not a valid 101 with the right accept key or its headers
//   pass kMaxHandshakeSize; (kConnectFailed) when the connect cannot be
//   started; (kConnectTimedOut) when TCP connect plus upgrade take longer
//   than the Connect time-out.
// - SignalDisconnect(errno, "") when the peer or the network ends the link;
//   (kCloseMessageTooBig, reason) when a frame announces more than the cap.
// - SignalError(errno or -1) when a send fails.
// - SignalClosed(code) after Disconnect.
class WebSocketClient : public SignalTransport,
                        public WebSocketFrameReceiver,
                        public rtc::MessageHandler,
                        public sigslot::has_slots<> {
 public:
  static constexpr int kHandshakeFailed = -2;
  static constexpr int kConnectFailed = -3;
  static constexpr int kConnectTimedOut = -4;
  // RFC 6455 status "message too big".
  static constexpr int kCloseMessageTooBig = 1009;
  // The upgrade answer is a few hundred bytes; more is not a server of ours.
  static constexpr size_t kMaxHandshakeSize = 16 * 1024;

  WebSocketClient(const std::string& url, bool accept_invalid_certificates);
  ~WebSocketClient() override;

  // SignalTransport.
  void Connect(int timeout_ms) override;
  bool IsConnected() override { return connected_; }
  void Disconnect() override;
  int Send(const std::string& text, bool binary) override;
  void DisconnectAllSignals() override;
  std::optional<SignalLinkStats> GetStats() override;

  // The upgrade request for `url` with `key` (exposed for tests).
  static std::string BuildUpgradeRequest(const Url& url, const std::string& key);
  // Base64 of SHA-1 of key + the RFC 6455 GUID.
  static std::string ComputeAcceptKey(const std::string& key);

  const std::string& handshake_key() const { return handshake_key_; }

 private:
  enum { kMsgConnectTimeout = 1 };

  // WebSocketFrameReceiver.
  void OnFrameMessage(WebSocketFrameCodec* codec, const std::string& payload,
                      bool binary) override;
  void OnFrameControlAnswer(WebSocketFrameCodec* codec, int opcode,
                            const std::string& payload) override;
  // rtc::MessageHandler.
  void OnMessage(rtc::Message* msg) override;

  void OnSocketConnected();
  void OnSocketReadable();
  void OnBytes(const char* bytes, size_t count);
  void OnSocketWriteError();
  void OnSocketClosed();
  void OnSocketCloseEvent(int error);

  // Consumes the upgrade answer from handshake_buffer_; returns false while
  // it is incomplete. On a bad answer reports kHandshakeFailed.
  bool ProcessHandshake();
  void FailConnect(int code);
  void Decode();
  bool SocketReady() const;
  void SendFrame(const ByteBuffer& frame);
  void StopTimer();

  const std::string url_;
  const bool accept_invalid_certificates_;
  bool secure_ = false;
  std::unique_ptr<WebSocket> websocket_;
  std::unique_ptr<WebSocketFrameCodec> codec_;
  std::string handshake_key_;
  std::string handshake_buffer_;
  std::string receive_buffer_;
  bool connected_ = false;
  // The upgrade failed or timed out: later bytes are ignored.
  bool failed_ = false;
  rtc::Thread* thread_ = nullptr;
};

}  // namespace zelk

#endif  // NET_PROTOCOL_WEBSOCKET_WEBSOCKETCLIENT_H_
