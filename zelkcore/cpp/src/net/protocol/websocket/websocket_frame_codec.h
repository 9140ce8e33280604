#ifndef NET_PROTOCOL_WEBSOCKET_WEBSOCKET_FRAME_CODEC_H_
#define NET_PROTOCOL_WEBSOCKET_WEBSOCKET_FRAME_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/base/byte_buffer.h"

namespace zelk {

class WebSocketFrameCodec;

// Gets what the decoder takes out of the byte stream.
class WebSocketFrameReceiver {
 public:
  // One complete frame's payload; binary for every opcode but text.
  virtual void OnFrameMessage(WebSocketFrameCodec* codec, const std::string& payload,
                              bool binary) = 0;
  // A control frame to send back (pong for a ping, close for a close).
  virtual void OnFrameControlAnswer(WebSocketFrameCodec* codec, int opcode,
                                    const std::string& payload) = 0;

 protected:
  virtual ~WebSocketFrameReceiver() = default;
};

// RFC 6455 base framing as a client uses it: one frame per message, FIN
// always set, masked with a fresh random key when `mask` is true.
//
//   0               1               2               3
//   0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7 0 1 2 3 4 5 6 7
//  +-+-+-+-+-------+-+-------------+-------------------------------+
//  |F|R|R|R| opcode|M| Payload len |    Extended payload length    |
//  |I|S|S|S|  (4)  |A|     (7)     |             (16/64)           |
//  |N|V|V|V|       |S|             |   (if payload len==126/127)   |
//  +-+-+-+-+-------+-+-------------+ - - - - - - - - - - - - - - - +
//  |     Extended payload length continued, if payload len == 127  |
//  + - - - - - - - - - - - - - - - +-------------------------------+
//  |                               | Masking-key, if MASK set to 1 |
//  +-------------------------------+-------------------------------+
//  | Masking-key (continued)       |          Payload Data         |
//  +-------------------------------- - - - - - - - - - - - - - - - +
class WebSocketFrameCodec {
 public:
  enum Opcode {
    kOpContinuation = 0x0,
    kOpText = 0x1,
    kOpBinary = 0x2,
    kOpClose = 0x8,
    kOpPing = 0x9,
    kOpPong = 0xA,
  };

  // Results of DecodeFrames.
  static constexpr int kDecodeOk = 0;           // every byte formed whole frames
  static constexpr int kDecodeFragmented = -1;  // text or binary frame without FIN
  static constexpr int kDecodeTooLarge = -3;    // announced length past the cap
  static constexpr int kDecodeIncomplete = -11;  // the last frame is not all here

  // Signalling messages are small; a peer announcing more is broken or
  // hostile, and waiting for it would hold the link forever.
  static constexpr uint64_t kDefaultMaxPayload = 16 * 1024 * 1024;

  WebSocketFrameCodec(bool mask, WebSocketFrameReceiver* receiver,
                      uint64_t max_payload = kDefaultMaxPayload);

  std::unique_ptr<ByteBuffer> EncodeFrame(const char* payload, size_t length, bool binary) const;
  std::unique_ptr<ByteBuffer> EncodeFrame(const std::string& payload, bool binary) const {
    return EncodeFrame(payload.data(), payload.size(), binary);
  }
  std::unique_ptr<ByteBuffer> EncodeControlFrame(int opcode, const char* payload,
                                                 size_t length) const;

  // Hands every complete frame in `data` to the receiver. `*consumed` is the
  // count of bytes of the frames taken (an incomplete last frame is not
  // counted, so its bytes are to be kept and offered again with more).
  int DecodeFrames(const char* data, size_t length, size_t* consumed);

  bool mask() const { return mask_; }
  uint64_t max_payload() const { return max_payload_; }

 private:
  std::unique_ptr<ByteBuffer> Encode(uint8_t first_byte, const char* payload, size_t length) const;

  const bool mask_;
  WebSocketFrameReceiver* const receiver_;
  const uint64_t max_payload_;
};

}  // namespace zelk

#endif  // NET_PROTOCOL_WEBSOCKET_WEBSOCKET_FRAME_CODEC_H_
