#include "modules/rtp_rtcp/source/fec_private_tables_random.h"

namespace webrtc {

PacketMaskTable RandomPacketMasks(size_t num_media, size_t num_fec) {
  PacketMaskTable table(num_fec, std::vector<uint8_t>(num_media, 0));
  for (size_t r = 0; r < num_fec; ++r) {
    for (size_t c = 0; c < num_media; ++c) {
      const size_t cls = c % num_fec;
      bool covered;
      if (num_fec == 1)
        covered = true;
      else if (num_fec == 2)
        covered = r == 1 || cls == 0;
      else
        covered = cls == r || cls == (r + 1) % num_fec;
      table[r][c] = covered ? 1 : 0;
    }
  }
  return table;
}

}  // namespace webrtc
