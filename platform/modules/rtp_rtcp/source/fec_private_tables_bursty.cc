#include "modules/rtp_rtcp/source/fec_private_tables_bursty.h"

namespace webrtc {

PacketMaskTable BurstyPacketMasks(size_t num_media, size_t num_fec) {
  PacketMaskTable table(num_fec, std::vector<uint8_t>(num_media, 0));
  for (size_t r = 0; r < num_fec; ++r) {
    for (size_t c = 0; c < num_media; ++c)
      table[r][c] = c % num_fec == r ? 1 : 0;
  }
  return table;
}

}  // namespace webrtc
