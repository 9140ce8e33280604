#ifndef P2P_BASE_PACKET_DEMUX_H_
#define P2P_BASE_PACKET_DEMUX_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cricket {

// What a datagram on a bundled transport is, by its first byte (RFC 7983).
enum class PacketKind { kStun, kZrtp, kDtls, kTurnChannel, kRtp, kUnknown };

PacketKind ClassifyPacket(const uint8_t* data, size_t size);

// RTCP among RTP by the packet type byte (RFC 5761 4): 192-223.
bool IsRtcpPacket(const uint8_t* data, size_t size);

// A run of DTLS records as OpenSSL wrote them, cut at record boundaries into
// datagrams of at most `mtu` bytes (a record larger than that goes alone).
// False when the bytes are not whole records.
bool PackDtlsRecords(const std::string& records, size_t mtu, std::vector<std::string>* out);

}  // namespace cricket

#endif  // P2P_BASE_PACKET_DEMUX_H_
