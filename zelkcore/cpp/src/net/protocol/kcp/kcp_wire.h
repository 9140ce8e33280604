#ifndef NET_PROTOCOL_KCP_KCP_WIRE_H_
#define NET_PROTOCOL_KCP_KCP_WIRE_H_

#include <cstddef>
#include <cstdint>

namespace zelk {

// Segment header as the signalling servers speak it (all little-endian):
//
//   0      4     6     8     10      14      18      22      26
//   +------+-----+-----+-----+-------+-------+-------+-------+
//   | conv | cmd | frg | wnd |  ts   |  sn   |  una  |  len  | data...
//   +------+-----+-----+-----+-------+-------+-------+-------+
//
// cmd and frg are two bytes wide, so the header is 26 bytes.
constexpr size_t kKcpHeaderSize = 26;

// Commands.
constexpr uint16_t kKcpCmdPush = 81;       // one fragment of a message
constexpr uint16_t kKcpCmdAck = 82;        // acknowledges sn
constexpr uint16_t kKcpCmdWindowAsk = 83;  // asks the peer for its window
constexpr uint16_t kKcpCmdWindowTell = 84; // carries the window in wnd
constexpr uint16_t kKcpCmdLossAsk = 85;    // + u32 datagrams emitted
constexpr uint16_t kKcpCmdLossTell = 86;   // + u16 download arrival percent

constexpr size_t kKcpLossAskBody = 4;
constexpr size_t kKcpLossTellBody = 2;

struct KcpHeader {
  uint32_t conv = 0;
  uint16_t cmd = 0;
  uint16_t frg = 0;
  uint16_t wnd = 0;
  uint32_t ts = 0;
  uint32_t sn = 0;
  uint32_t una = 0;
  uint32_t len = 0;
};

inline void KcpPutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void KcpPutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t KcpGetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t KcpGetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Writes the 26 header bytes at `out`; returns the byte after them.
uint8_t* KcpEncodeHeader(const KcpHeader& header, uint8_t* out);
// Reads 26 header bytes; the caller has checked that they are there.
KcpHeader KcpDecodeHeader(const uint8_t* in);

}  // namespace zelk

#endif  // NET_PROTOCOL_KCP_KCP_WIRE_H_
