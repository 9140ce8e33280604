#include "modules/rtp_rtcp/source/rtcp_packet/nack.h"

#include "rtc_base/logging.h"

namespace webrtc {
namespace rtcp {

bool Nack::Parse(const CommonHeader& packet) {
  const size_t size = packet.payload_size_bytes();
  if (size < kCommonFeedbackLength + kNackItemLength ||
      (size - kCommonFeedbackLength) % kNackItemLength != 0) {
    RTC_LOG(LS_WARNING) << "Payload length " << size << " is not valid for a NACK";
    return false;
  }
  ParseCommonFeedback(packet.payload());
  const size_t count = (size - kCommonFeedbackLength) / kNackItemLength;
  const uint8_t* fci = packet.payload() + kCommonFeedbackLength;
  items_.resize(count);
  packet_ids_.clear();
  for (size_t i = 0; i < count; ++i) {
    Item& item = items_[i];
    item.first_pid = ReadBe16(fci + i * kNackItemLength);
    item.bitmask = ReadBe16(fci + i * kNackItemLength + 2);
    packet_ids_.push_back(item.first_pid);
    for (int bit = 0; bit < 16; ++bit) {
      if (item.bitmask & (1 << bit))
        packet_ids_.push_back(static_cast<uint16_t>(item.first_pid + bit + 1));
    }
  }
  return true;
}

void Nack::SetPacketIds(std::vector<uint16_t> ids) {
  packet_ids_ = std::move(ids);
  Pack();
}

void Nack::Pack() {
  items_.clear();
  size_t i = 0;
  while (i < packet_ids_.size()) {
    if (items_.size() == kMaxItems) {
      packet_ids_.resize(i);
      break;
    }
    Item item{packet_ids_[i], 0};
    ++i;
    while (i < packet_ids_.size()) {
      uint16_t distance = static_cast<uint16_t>(packet_ids_[i] - item.first_pid);
      if (distance == 0 || distance > 16)
        break;
      item.bitmask |= static_cast<uint16_t>(1 << (distance - 1));
      ++i;
    }
    items_.push_back(item);
  }
}

size_t Nack::BlockLength() const {
  return CommonHeader::kHeaderSizeBytes + kCommonFeedbackLength + items_.size() * kNackItemLength;
}

void Nack::Serialize(std::vector<uint8_t>* out) const {
  uint8_t* p = Append(out, BlockLength());
  uint8_t* fci = WriteHeaderAndCommonFeedback(kFeedbackMessageType, kRtpfbType, p);
  for (size_t i = 0; i < items_.size(); ++i) {
    WriteBe16(fci + i * kNackItemLength, items_[i].first_pid);
    WriteBe16(fci + i * kNackItemLength + 2, items_[i].bitmask);
  }
}

}  // namespace rtcp
}  // namespace webrtc
