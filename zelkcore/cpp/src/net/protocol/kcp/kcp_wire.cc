#include "net/protocol/kcp/kcp_wire.h"

namespace zelk {

uint8_t* KcpEncodeHeader(const KcpHeader& h, uint8_t* out) {
  KcpPutU32(out + 0, h.conv);
  KcpPutU16(out + 4, h.cmd);
  KcpPutU16(out + 6, h.frg);
  KcpPutU16(out + 8, h.wnd);
  KcpPutU32(out + 10, h.ts);
  KcpPutU32(out + 14, h.sn);
  KcpPutU32(out + 18, h.una);
  KcpPutU32(out + 22, h.len);
  return out + kKcpHeaderSize;
}

KcpHeader KcpDecodeHeader(const uint8_t* in) {
  KcpHeader h;
  h.conv = KcpGetU32(in + 0);
  h.cmd = KcpGetU16(in + 4);
  h.frg = KcpGetU16(in + 6);
  h.wnd = KcpGetU16(in + 8);
  h.ts = KcpGetU32(in + 10);
  h.sn = KcpGetU32(in + 14);
  h.una = KcpGetU32(in + 18);
  h.len = KcpGetU32(in + 22);
  return h;
}

}  // namespace zelk
