#include "net/protocol/websocket/websocketclient.h"

#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "rtc_base/base64.h"
#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/message_digest.h"

namespace zelk {
namespace {

// RFC 6455 section 4.1: appended to the key before hashing.
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr size_t kReadChunk = 4096;
constexpr int kMaxChunksPerEvent = 256;
constexpr char kHeaderEnd[] = "\r\n\r\n";

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// "HTTP/1.1 101 Switching Protocols" -> 101; -1 when not a status line.
int ParseStatus(const std::string& line) {
  if (line.compare(0, 5, "HTTP/") != 0) return -1;
  size_t space = line.find(' ');
  if (space == std::string::npos || line.size() < space + 4) return -1;
  int status = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return -1;
    status = status * 10 + (line[i] - '0');
  }
  if (line.size() > space + 4 && line[space + 4] != ' ') return -1;
  return status;
}

}  // namespace

WebSocketClient::WebSocketClient(const std::string& url, bool accept_invalid_certificates)
    : url_(url), accept_invalid_certificates_(accept_invalid_certificates) {}

WebSocketClient::~WebSocketClient() {
  ClearMessages();
  // Nobody listens any more: drop the socket without emitting anything.
  if (websocket_) websocket_->Abort();
  websocket_.reset();
}

std::string WebSocketClient::ComputeAcceptKey(const std::string& key) {
  return rtc::Base64::Encode(rtc::ComputeSha1(key + kAcceptGuid));
}

std::string WebSocketClient::BuildUpgradeRequest(const Url& url, const std::string& key) {
  std::string host = url.HostForHeader();
  std::string request;
  request.reserve(256);
  request += "GET " + url.FullPath() + " HTTP/1.1\r\n";
  request += "Upgrade: websocket\r\n";
  request += "Connection: Upgrade\r\n";
  request += "Host: " + host + ":" + std::to_string(url.port()) + "\r\n";
  request += "Origin: http://" + host + "\r\n";
  request += "Sec-WebSocket-Key: " + key + "\r\n";
  request += "Sec-WebSocket-Version: 13\r\n";
  request += "\r\n";
  return request;
}

void WebSocketClient::Connect(int timeout_ms) {
  thread_ = rtc::Thread::Current();
  WebSocketUrl url(url_);
  secure_ = url.secure();
  connected_ = false;
  failed_ = false;
  codec_.reset();
  handshake_buffer_.clear();
  receive_buffer_.clear();
  StopTimer();

  auto websocket = std::make_unique<WebSocket>(secure_, accept_invalid_certificates_);
  websocket->SignalConnected.connect(this, &WebSocketClient::OnSocketConnected);
  websocket->SignalTlsConnected.connect(this, &WebSocketClient::OnSocketConnected);
  websocket->SignalWriteError.connect(this, &WebSocketClient::OnSocketWriteError);
  websocket->SignalClosed.connect(this, &WebSocketClient::OnSocketClosed);
  websocket->SignalCloseEvent.connect(this, &WebSocketClient::OnSocketCloseEvent);
  websocket->SignalReadable.connect(this, &WebSocketClient::OnSocketReadable);
  if (websocket_) websocket_->Abort();
  websocket_ = std::move(websocket);

  if (!url.valid()) {
    ZLOG(LS_ERROR) << "websocket url is not valid";
    FailConnect(kConnectFailed);
    return;
  }
  ZLOG(LS_INFO) << "websocket connect to " << url.HostForHeader() << ":" << url.port()
                << (secure_ ? " (tls)" : "");
  if (!websocket_->Connect(rtc::SocketAddress(url.host(), url.port()))) {
    FailConnect(kConnectFailed);
    return;
  }
  if (timeout_ms > 0 && thread_ != nullptr) {
    thread_->PostDelayed(RTC_FROM_HERE, timeout_ms, this, kMsgConnectTimeout);
  }
}

void WebSocketClient::Disconnect() {
  ZLOG(LS_INFO) << "Disconnect";
  StopTimer();
  if (!websocket_) return;
  if (!failed_ && !connected_) {
    // Still connecting or upgrading: stop the attempt rather than let it
    // finish later.
    websocket_->Abort();
    failed_ = true;
    SignalClosed(0);
    return;
  }
  websocket_->Close();
}

int WebSocketClient::Send(const std::string& text, bool binary) {
  if (!codec_) return -1;
  std::unique_ptr<ByteBuffer> frame = codec_->EncodeFrame(text, binary);
  if (!websocket_) {
    ZLOG(LS_ERROR) << "WebSocket_ is nullptr";
    return -1;
  }
  if (!SocketReady()) return -1;
  SendFrame(*frame);
  return 0;
}

void WebSocketClient::DisconnectAllSignals() {
  SignalConnected.disconnect_all();
  SignalMessage.disconnect_all();
  SignalDisconnect.disconnect_all();
  SignalError.disconnect_all();
  SignalClosed.disconnect_all();
}

std::optional<SignalLinkStats> WebSocketClient::GetStats() {
  SignalLinkStats stats;
  stats.protocolType = SignalLinkStats::kProtocolWebSocket;
  return stats;
}

bool WebSocketClient::SocketReady() const {
  int state = websocket_ ? websocket_->GetState() : WebSocket::kStateClosed;
  return state == (secure_ ? WebSocket::kStateTlsConnected : WebSocket::kStateConnected);
}

void WebSocketClient::SendFrame(const ByteBuffer& frame) {
  websocket_->Send(frame.Data(), frame.Length());
}

void WebSocketClient::StopTimer() {
  if (thread_) thread_->Clear(this, kMsgConnectTimeout);
}

void WebSocketClient::OnMessage(rtc::Message* msg) {
  if (msg->message_id != kMsgConnectTimeout || connected_ || failed_) return;
  ZLOG(LS_WARNING) << "websocket connect timed out";
  FailConnect(kConnectTimedOut);
}

void WebSocketClient::FailConnect(int code) {
  StopTimer();
  failed_ = true;
  connected_ = false;
  if (websocket_) websocket_->Abort();
  SignalConnected(code);
}

void WebSocketClient::OnSocketConnected() {
  if (failed_ || !websocket_) return;
  WebSocketUrl url(url_);
  uint8_t key[16];
  for (size_t i = 0; i < sizeof(key); i += 4) {
    uint32_t value = rtc::CreateRandomId();
    memcpy(key + i, &value, 4);
  }
  rtc::Base64::EncodeFromArray(key, sizeof(key), &handshake_key_);
  std::string request = BuildUpgradeRequest(url, handshake_key_);
  websocket_->Send(request.data(), request.size());
}

void WebSocketClient::OnSocketReadable() {
  if (!websocket_) {
    ZLOG(LS_ERROR) << "WebSocket_ already reset";
    return;
  }
  // Each chunk is handled before the next is read, so what is held stays
  // within the header and frame caps however fast the peer sends. A failed
  // or closed link stops the loop: its socket reads nothing more. A busy
  // link yields after a while; the socket raises the event again.
  char chunk[kReadChunk];
  size_t count = 0;
  for (int i = 0; i < kMaxChunksPerEvent && !failed_ && websocket_ &&
                  websocket_->Recv(chunk, sizeof(chunk), &count);
       ++i) {
    OnBytes(chunk, count);
  }
}

void WebSocketClient::OnBytes(const char* bytes, size_t count) {
  if (!connected_) {
    handshake_buffer_.append(bytes, count);
    if (!ProcessHandshake()) return;
    // What followed the headers is the first frames.
    receive_buffer_.swap(handshake_buffer_);
    handshake_buffer_.clear();
  } else {
    receive_buffer_.append(bytes, count);
  }
  if (codec_ && connected_ && !receive_buffer_.empty()) Decode();
}

bool WebSocketClient::ProcessHandshake() {
  size_t end = handshake_buffer_.find(kHeaderEnd);
  if (end == std::string::npos) {
    if (handshake_buffer_.size() > kMaxHandshakeSize) {
      ZLOG(LS_ERROR) << "websocket upgrade answer has no header end within "
                     << kMaxHandshakeSize << " bytes";
      FailConnect(kHandshakeFailed);
    }
    return false;
  }
  if (end > kMaxHandshakeSize) {
    ZLOG(LS_ERROR) << "websocket upgrade answer headers too long";
    FailConnect(kHandshakeFailed);
    return false;
  }
  std::string headers = handshake_buffer_.substr(0, end);
  ZLOG_V(rtc::LS_VERBOSE) << "Headers received";

  size_t line_end = headers.find("\r\n");
  std::string status_line = headers.substr(0, line_end);
  int status = ParseStatus(status_line);
  if (status != 101) {
    ZLOG(LS_ERROR) << "websocket upgrade refused, HTTP status " << status << " ("
                   << status_line.substr(0, 80) << ")";
    FailConnect(kHandshakeFailed);
    return false;
  }

  std::string accept;
  bool found = false;
  size_t pos = line_end;
  while (pos != std::string::npos && pos < headers.size()) {
    pos += 2;
    size_t next = headers.find("\r\n", pos);
    std::string line = headers.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos &&
        strcasecmp(Trim(line.substr(0, colon)).c_str(), "Sec-WebSocket-Accept") == 0) {
      accept = Trim(line.substr(colon + 1));
      found = true;
      break;
    }
    pos = next;
  }
  if (!found) {
    ZLOG_V(rtc::LS_VERBOSE) << "No content Sec-WebSocket-Accept";
    FailConnect(kHandshakeFailed);
    return false;
  }
  if (accept != ComputeAcceptKey(handshake_key_)) {
    ZLOG(LS_ERROR) << "websocket upgrade answer has a wrong Sec-WebSocket-Accept";
    FailConnect(kHandshakeFailed);
    return false;
  }
  ZLOG_V(rtc::LS_VERBOSE) << "Sec-WebSocket-Accept:" << accept;
  StopTimer();
  codec_ = std::make_unique<WebSocketFrameCodec>(true, this);
  ZLOG(LS_INFO) << "bWSConnected  true";
  connected_ = true;
  handshake_buffer_.erase(0, end + strlen(kHeaderEnd));
  SignalConnected(0);
  return true;
}

void WebSocketClient::Decode() {
  size_t consumed = 0;
  int result = codec_->DecodeFrames(receive_buffer_.data(), receive_buffer_.size(), &consumed);
  if (!connected_ && result != WebSocketFrameCodec::kDecodeTooLarge) {
    // A frame's handler closed the link; nothing more is wanted.
    receive_buffer_.clear();
    return;
  }
  receive_buffer_.erase(0, consumed);
  switch (result) {
    case WebSocketFrameCodec::kDecodeOk:
    case WebSocketFrameCodec::kDecodeIncomplete:
      return;
    case WebSocketFrameCodec::kDecodeTooLarge: {
      ZLOG(LS_ERROR) << "websocket frame past " << codec_->max_payload() << " bytes, closing";
      receive_buffer_.clear();
      if (SocketReady()) {
        const char status[2] = {static_cast<char>(kCloseMessageTooBig >> 8),
                                static_cast<char>(kCloseMessageTooBig & 0xFF)};
        SendFrame(*codec_->EncodeControlFrame(WebSocketFrameCodec::kOpClose, status, 2));
      }
      connected_ = false;
      failed_ = true;
      if (websocket_) websocket_->Abort();
      SignalDisconnect(kCloseMessageTooBig, "frame too large");
      return;
    }
    default:
      ZLOG_V(rtc::LS_VERBOSE) << "websocket frames not decodable (" << result
                              << "), dropping " << receive_buffer_.size() << " bytes";
      receive_buffer_.clear();
      return;
  }
}

void WebSocketClient::OnFrameMessage(WebSocketFrameCodec* codec, const std::string& payload,
                                     bool binary) {
  (void)codec;
  SignalMessage(payload, binary);
}

void WebSocketClient::OnFrameControlAnswer(WebSocketFrameCodec* codec, int opcode,
                                           const std::string& payload) {
  if (!websocket_ || !SocketReady()) return;
  SendFrame(*codec->EncodeControlFrame(opcode, payload.data(), payload.size()));
}

void WebSocketClient::OnSocketWriteError() {
  ZLOG(LS_INFO) << "OnSignalError";
  ZLOG(LS_WARNING) << "OnSignalError";
  ZLOG(LS_INFO) << "bWSConnected  false";
  connected_ = false;
  int error = websocket_ ? websocket_->GetError() : 0;
  SignalError(error != 0 ? error : -1);
}

void WebSocketClient::OnSocketClosed() {
  ZLOG(LS_INFO) << "OnSignalClosed";
  connected_ = false;
  int error = websocket_ ? websocket_->GetError() : 0;
  // A would-block left over from the last read is no failure of the close.
  if (error == EWOULDBLOCK || error == EAGAIN || error == EINPROGRESS) error = 0;
  SignalClosed(error);
}

void WebSocketClient::OnSocketCloseEvent(int error) {
  ZLOG(LS_INFO) << "OnSignalCloseEvent";
  StopTimer();
  connected_ = false;
  failed_ = true;
  SignalDisconnect(error, "");
}

}  // namespace zelk
