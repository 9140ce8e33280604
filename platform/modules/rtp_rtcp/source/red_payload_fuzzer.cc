// Parses arbitrary bytes as an RFC 2198 payload, checks every block lies
// inside the input, and that writing the blocks back gives the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "modules/rtp_rtcp/source/red_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace webrtc;
  std::vector<RedBlock> blocks;
  if (!ParseRedPayload(data, size, &blocks))
    return 0;
  std::vector<RedRedundantBlock> redundant;
  for (const RedBlock& block : blocks) {
    if (block.data < data || block.data + block.size > data + size)
      abort();
    if (!block.primary)
      redundant.push_back({block.payload_type, block.timestamp_offset,
                           std::vector<uint8_t>(block.data, block.data + block.size)});
  }
  const RedBlock& primary = blocks.back();
  std::vector<uint8_t> out;
  if (!WriteRedPayload(redundant, primary.payload_type, primary.data, primary.size, &out))
    abort();
  if (out != std::vector<uint8_t>(data, data + size))
    abort();
  return 0;
}
