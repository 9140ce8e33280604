#ifndef MODULES_RTP_RTCP_SOURCE_FEC_PRIVATE_TABLES_RANDOM_H_
#define MODULES_RTP_RTCP_SOURCE_FEC_PRIVATE_TABLES_RANDOM_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

// Row r, column c is 1 when FEC packet r protects media packet c of a
// block (c counts the block's media packets in order, not seq numbers).
using PacketMaskTable = std::vector<std::vector<uint8_t>>;

// Masks for independent losses. Media packet c belongs to class c mod m;
// with three or more FEC packets, FEC packet r covers classes r and r + 1
// (mod m), so every media packet is covered twice: one media loss
// survives the loss of any one FEC packet, and two media losses in
// different classes are rebuilt. Two FEC packets: the even class, and
// everything. One FEC packet: everything.
PacketMaskTable RandomPacketMasks(size_t num_media, size_t num_fec);

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_FEC_PRIVATE_TABLES_RANDOM_H_
