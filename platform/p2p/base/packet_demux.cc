#include "p2p/base/packet_demux.h"

namespace cricket {

namespace {
constexpr size_t kDtlsRecordHeader = 13;
}

PacketKind ClassifyPacket(const uint8_t* data, size_t size) {
  if (size == 0) return PacketKind::kUnknown;
  uint8_t b = data[0];
  if (b <= 3) return PacketKind::kStun;
  if (b >= 16 && b <= 19) return PacketKind::kZrtp;
  if (b >= 20 && b <= 63) return size >= kDtlsRecordHeader ? PacketKind::kDtls : PacketKind::kUnknown;
  if (b >= 64 && b <= 79) return PacketKind::kTurnChannel;
  if (b >= 128 && b <= 191) return size >= 12 ? PacketKind::kRtp : PacketKind::kUnknown;
  return PacketKind::kUnknown;
}

bool IsRtcpPacket(const uint8_t* data, size_t size) {
  return size >= 4 && data[1] >= 192 && data[1] <= 223;
}

bool PackDtlsRecords(const std::string& records, size_t mtu, std::vector<std::string>* out) {
  std::string current;
  size_t pos = 0;
  while (pos < records.size()) {
    if (pos + kDtlsRecordHeader > records.size()) return false;
    size_t len = (static_cast<uint8_t>(records[pos + 11]) << 8) |
                 static_cast<uint8_t>(records[pos + 12]);
    size_t total = kDtlsRecordHeader + len;
    if (pos + total > records.size()) return false;
    if (!current.empty() && current.size() + total > mtu) {
      out->push_back(current);
      current.clear();
    }
    current.append(records, pos, total);
    pos += total;
  }
  if (!current.empty()) out->push_back(current);
  return true;
}

}  // namespace cricket
