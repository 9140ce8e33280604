#include "modules/rtp_rtcp/source/rtp_sequence_number_map.h"

#include <algorithm>

namespace webrtc {
namespace {

// Newer in 16-bit sequence space (RFC 1982 with half the range).
bool IsNewer(uint16_t a, uint16_t b) {
  const uint16_t diff = static_cast<uint16_t>(a - b);
  return diff != 0 && diff < 0x8000;
}

}  // namespace

RtpSequenceNumberMap::RtpSequenceNumberMap(size_t max_entries)
    : max_entries_(std::max<size_t>(max_entries, 1)) {}

void RtpSequenceNumberMap::InsertPacket(uint16_t sequence_number, Info info) {
  if (!entries_.empty() && !IsNewer(sequence_number, entries_.back().sequence_number))
    entries_.clear();
  entries_.push_back({sequence_number, info});
  while (entries_.size() > max_entries_)
    entries_.pop_front();
  // Entries so old that they look newer than the newest would be found by
  // a lookup of a wrapped number; drop them.
  while (entries_.size() > 1 &&
         static_cast<uint16_t>(sequence_number - entries_.front().sequence_number) >= 0x8000) {
    entries_.pop_front();
  }
}

void RtpSequenceNumberMap::InsertFrame(uint16_t first_sequence_number, size_t packet_count,
                                       uint32_t timestamp) {
  for (size_t i = 0; i < packet_count; ++i) {
    Info info{timestamp, i == 0, i + 1 == packet_count};
    InsertPacket(static_cast<uint16_t>(first_sequence_number + i), info);
  }
}

std::optional<RtpSequenceNumberMap::Info> RtpSequenceNumberMap::Get(
    uint16_t sequence_number) const {
  if (entries_.empty())
    return std::nullopt;
  // Entries are in increasing order from the oldest; offsets from it are
  // increasing too, so binary search on the offset.
  const uint16_t base = entries_.front().sequence_number;
  const uint16_t offset = static_cast<uint16_t>(sequence_number - base);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), offset,
                             [base](const Entry& e, uint16_t off) {
                               return static_cast<uint16_t>(e.sequence_number - base) < off;
                             });
  if (it == entries_.end() || it->sequence_number != sequence_number)
    return std::nullopt;
  return it->info;
}

}  // namespace webrtc
