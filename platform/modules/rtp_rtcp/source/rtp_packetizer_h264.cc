#include "modules/rtp_rtcp/source/rtp_packetizer_h264.h"

#include <algorithm>

#include "common_video/h264/h264_common.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr size_t kNalHeaderSize = 1;
constexpr size_t kFuAHeaderSize = 2;      // FU indicator + FU header
constexpr size_t kLengthFieldSize = 2;    // before each unit of a STAP-A
constexpr size_t kStapAHeaderSize = 1;
constexpr uint8_t kFBit = 0x80;
constexpr uint8_t kNriMask = 0x60;
constexpr uint8_t kTypeMask = 0x1F;
constexpr uint8_t kSBit = 0x80;
constexpr uint8_t kEBit = 0x40;

}  // namespace

RtpPacketizerH264::RtpPacketizerH264(const uint8_t* payload, size_t size,
                                     PayloadSizeLimits limits,
                                     H264PacketizationMode packetization_mode)
    : limits_(limits) {
  for (const H264::NaluIndex& nalu : H264::FindNaluIndices(payload, size)) {
    if (nalu.payload_size == 0) continue;
    input_fragments_.push_back(Fragment{payload + nalu.payload_start_offset, nalu.payload_size});
  }
  if (input_fragments_.empty() || !GeneratePackets(packetization_mode)) {
    packets_.clear();
  }
}

RtpPacketizerH264::~RtpPacketizerH264() = default;

int RtpPacketizerH264::PacketCapacity(bool first_in_frame, bool last_in_frame) const {
  int capacity = limits_.max_payload_len;
  if (first_in_frame && last_in_frame) {
    capacity -= limits_.single_packet_reduction_len;
  } else if (first_in_frame) {
    capacity -= limits_.first_packet_reduction_len;
  } else if (last_in_frame) {
    capacity -= limits_.last_packet_reduction_len;
  }
  return capacity;
}

bool RtpPacketizerH264::GeneratePackets(H264PacketizationMode mode) {
  for (size_t i = 0; i < input_fragments_.size();) {
    switch (mode) {
      case H264PacketizationMode::SingleNalUnit:
        if (!PacketizeSingleNalu(i)) return false;
        ++i;
        break;
      case H264PacketizationMode::NonInterleaved: {
        const bool first = i == 0;
        const bool last = i + 1 == input_fragments_.size();
        if (static_cast<int>(input_fragments_[i].size) > PacketCapacity(first, last)) {
          if (!PacketizeFuA(i)) return false;
          ++i;
        } else {
          i = PacketizeStapA(i);
        }
        break;
      }
    }
  }
  return true;
}

bool RtpPacketizerH264::PacketizeSingleNalu(size_t i) {
  const bool first = i == 0;
  const bool last = i + 1 == input_fragments_.size();
  const int capacity = PacketCapacity(first, last);
  if (static_cast<int>(input_fragments_[i].size) > capacity) {
    RTC_LOG(LS_ERROR) << "Failed to packetize: NAL unit of " << input_fragments_[i].size
                      << " bytes does not fit " << capacity
                      << " in single NAL unit mode.";
    return false;
  }
  PacketUnit unit;
  unit.first_fragment = i;
  unit.fragment_count = 1;
  packets_.push_back(unit);
  return true;
}

bool RtpPacketizerH264::PacketizeFuA(size_t i) {
  const Fragment& fragment = input_fragments_[i];
  PayloadSizeLimits limits = limits_;
  limits.max_payload_len -= static_cast<int>(kFuAHeaderSize);
  // Only the frame's first and last units carry the first/last reductions.
  if (i != 0) limits.first_packet_reduction_len = 0;
  if (i + 1 != input_fragments_.size()) limits.last_packet_reduction_len = 0;
  // A unit that needs fragmenting is never sent whole.
  limits.single_packet_reduction_len = limits.max_payload_len;
  const int payload_left = static_cast<int>(fragment.size - kNalHeaderSize);
  if (payload_left <= 0) return false;
  const std::vector<int> sizes = SplitAboutEqually(payload_left, limits);
  if (sizes.size() < 2) return false;
  size_t offset = kNalHeaderSize;
  for (size_t k = 0; k < sizes.size(); ++k) {
    PacketUnit unit;
    unit.first_fragment = i;
    unit.fragment_count = 1;
    unit.fua = true;
    unit.fua_offset = offset;
    unit.fua_length = static_cast<size_t>(sizes[k]);
    unit.fua_start = k == 0;
    unit.fua_end = k + 1 == sizes.size();
    unit.header = fragment.data[0];
    packets_.push_back(unit);
    offset += unit.fua_length;
  }
  return true;
}

size_t RtpPacketizerH264::PacketizeStapA(size_t i) {
  const size_t start = i;
  const bool first = i == 0;
  size_t aggregated = 0;
  int used = static_cast<int>(kStapAHeaderSize);
  while (i < input_fragments_.size()) {
    const size_t unit_size = input_fragments_[i].size;
    if (unit_size > 0xFFFF) break;  // the length field has 16 bits
    // The packet is the frame's last if it ends with the last unit.
    const int capacity = PacketCapacity(first, i + 1 == input_fragments_.size());
    const int needed = static_cast<int>(kLengthFieldSize + unit_size);
    if (used + needed > capacity) break;
    used += needed;
    ++aggregated;
    ++i;
  }
  PacketUnit unit;
  unit.first_fragment = start;
  if (aggregated <= 1) {
    // Alone it goes without the STAP-A wrapping (it always fits alone).
    unit.fragment_count = 1;
    packets_.push_back(unit);
    return start + 1;
  }
  unit.fragment_count = aggregated;
  packets_.push_back(unit);
  return i;
}

bool RtpPacketizerH264::NextPacket(Packet* packet) {
  if (packets_.empty()) return false;
  const PacketUnit unit = packets_.front();
  packets_.pop_front();
  packet->payload.clear();
  const Fragment& fragment = input_fragments_[unit.first_fragment];
  if (unit.fua) {
    packet->payload.reserve(kFuAHeaderSize + unit.fua_length);
    packet->payload.push_back(static_cast<uint8_t>((unit.header & (kFBit | kNriMask)) | H264::kFuA));
    uint8_t fu_header = unit.header & kTypeMask;
    if (unit.fua_start) fu_header |= kSBit;
    if (unit.fua_end) fu_header |= kEBit;
    packet->payload.push_back(fu_header);
    packet->payload.insert(packet->payload.end(), fragment.data + unit.fua_offset,
                           fragment.data + unit.fua_offset + unit.fua_length);
  } else if (unit.fragment_count == 1) {
    packet->payload.assign(fragment.data, fragment.data + fragment.size);
  } else {
    // The STAP-A header takes the highest NRI and any F bit of its units.
    uint8_t f_bit = 0;
    uint8_t nri = 0;
    for (size_t k = 0; k < unit.fragment_count; ++k) {
      const uint8_t header = input_fragments_[unit.first_fragment + k].data[0];
      f_bit |= header & kFBit;
      nri = std::max<uint8_t>(nri, header & kNriMask);
    }
    packet->payload.push_back(static_cast<uint8_t>(f_bit | nri | H264::kStapA));
    for (size_t k = 0; k < unit.fragment_count; ++k) {
      const Fragment& f = input_fragments_[unit.first_fragment + k];
      packet->payload.push_back(static_cast<uint8_t>(f.size >> 8));
      packet->payload.push_back(static_cast<uint8_t>(f.size & 0xFF));
      packet->payload.insert(packet->payload.end(), f.data, f.data + f.size);
    }
  }
  packet->marker = packets_.empty();
  return true;
}

}  // namespace webrtc
