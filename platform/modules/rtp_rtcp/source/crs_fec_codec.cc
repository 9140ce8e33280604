#include "modules/rtp_rtcp/source/crs_fec_codec.h"

#include <cm256cc/cm256.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "rtc_base/logging.h"
#include "rtc_base/numerics/sequence_number_util.h"

namespace webrtc {
namespace {

// Where the RTP sequence number and SSRC sit inside a source unit.
constexpr size_t kUnitSeqNumOffset = kCRsFecLengthPrefixSize + 2;
constexpr size_t kUnitSsrcOffset = kCRsFecLengthPrefixSize + 8;
// Beyond this distance from the newest held packet a group can no longer be
// completed.
constexpr uint16_t kOldGroupDistance = 16384;
constexpr uint16_t kBigGapDistance = 128;
// Slots start 16 bytes apart so that cm256's vector loads stay aligned.
constexpr size_t kSlotStride = (kCRsFecBlockSize + 15) / 16 * 16;
constexpr size_t kWorkBufferSize = kSlotStride * kCRsFecBlockCount;
// A block spans fewer than this many sequence numbers.
constexpr uint16_t kMaxSpan = 128;


uint16_t MinDiff(uint16_t a, uint16_t b) {
  return std::min(static_cast<uint16_t>(a - b), static_cast<uint16_t>(b - a));
}

// Inserts keeping the list sorted; returns null (and drops the packet) when
// the sequence number is already held.
CRsFecRecoveredPacket* InsertSorted(CRsFecCodec::RecoveredPacketList* list,
                                    std::unique_ptr<CRsFecRecoveredPacket> packet) {
  // Packets mostly arrive in order, so the place is found from the back; in
  // a sorted list an equal entry lies on the way.
  auto it = list->end();
  while (it != list->begin()) {
    auto prev = std::prev(it);
    if ((*prev)->seq_num == packet->seq_num)
      return nullptr;
    if (AheadOf<uint16_t>(packet->seq_num, (*prev)->seq_num))
      break;
    it = prev;
  }
  return list->insert(it, std::move(packet))->get();
}

void DiscardOldRecoveredPackets(CRsFecCodec::RecoveredPacketList* list) {
  while (list->size() > kCRsFecMaxRecoveredPackets)
    list->pop_front();
}

// The position of seq_num in a group's protected list, or -1.
int ProtectedIndex(const CRsFecCodec::ProtectionGroup& group, uint16_t seq_num) {
  const uint16_t offset = static_cast<uint16_t>(seq_num - group.base_seq_num);
  if (offset >= group.mask_size * 8)
    return -1;
  // The list is in mask order, that is by offset from the base.
  auto it = std::lower_bound(group.protected_seq_nums.begin(), group.protected_seq_nums.end(),
                             offset, [&group](uint16_t protected_seq_num, uint16_t value) {
                               return static_cast<uint16_t>(protected_seq_num -
                                                            group.base_seq_num) < value;
                             });
  if (it == group.protected_seq_nums.end() || *it != seq_num)
    return -1;
  return static_cast<int>(it - group.protected_seq_nums.begin());
}

// A held source unit can be placed in a block only when it fits one.
bool FitsBlock(const rtc::CopyOnWriteBuffer& unit) {
  return !unit.empty() && unit.size() <= kCRsFecBlockSize;
}

}  // namespace

std::unique_ptr<CRsFecCodec> CRsFecCodec::Create(uint32_t fec_ssrc,
                                                 uint32_t protected_media_ssrc,
                                                 bool is_sender) {
  auto cm256 = std::make_unique<CM256>();
  if (!cm256->isInitialized()) {
    RTC_LOG(LS_ERROR) << "cm256 could not be initialised; no CRsFEC for fecSsrc:" << fec_ssrc;
    return nullptr;
  }
  return std::unique_ptr<CRsFecCodec>(
      new CRsFecCodec(fec_ssrc, protected_media_ssrc, is_sender, std::move(cm256)));
}

CRsFecCodec::CRsFecCodec(uint32_t fec_ssrc, uint32_t protected_media_ssrc, bool is_sender,
                         std::unique_ptr<CM256> cm256)
    : fec_ssrc_(fec_ssrc),
      protected_media_ssrc_(protected_media_ssrc),
      header_reader_(kCRsFecMaxMediaPackets, kCRsFecMaxFecPackets),
      header_writer_(kCRsFecMaxMediaPackets, kCRsFecMaxFecPackets, kCRsFecMaxPacketOverhead),
      cm256_(std::move(cm256)),
      generated_fec_packets_(kCRsFecMaxFecPackets),
      recovery_buffer_(new uint8_t[kWorkBufferSize]()) {
  if (is_sender)
    encode_buffer_.reset(new uint8_t[kWorkBufferSize]());
}

CRsFecCodec::~CRsFecCodec() = default;

int CRsFecCodec::FecCount(int num_media_packets, int protection_factor,
                          int num_important_packets, bool use_unequal_protection) {
  const int64_t base = use_unequal_protection ? num_important_packets : num_media_packets;
  const int64_t v = static_cast<int64_t>(protection_factor) * base + 128;
  if (v < 256)
    return (!use_unequal_protection && protection_factor >= 16) ? 1 : 0;
  if (v < 32768)
    return static_cast<int>(v >> 8);
  return static_cast<int>(kCRsFecMaxFecPackets);
}

int CRsFecCodec::EncodeFec(const PacketList& media_packets, int protection_factor,
                           int num_important_packets, bool use_unequal_protection,
                           int /*mask_type*/, std::list<Packet*>* fec_packets) {
  if (media_packets.size() > kCRsFecMaxMediaPackets) {
    RTC_LOG(LS_WARNING) << "Can't protect " << media_packets.size()
                        << " media packets per frame. Max is " << kCRsFecMaxMediaPackets << ".";
    return -1;
  }
  if (!encode_buffer_) {
    RTC_LOG(LS_WARNING) << "CRsFEC codec of fecSsrc:" << fec_ssrc_ << " was made to receive.";
    return -1;
  }
  std::vector<const Packet*> units;
  units.reserve(media_packets.size());
  for (const auto& packet : media_packets) {
    const size_t size = packet->data.size();
    if (size < kCRsFecMinSourceUnitSize) {
      RTC_LOG(LS_WARNING) << "Media packet " << size << " bytes is smaller than RTP header.";
      return -1;
    }
    if (ReadBe16(packet->data.cdata()) != size - kCRsFecLengthPrefixSize) {
      RTC_LOG(LS_WARNING) << "Media packet " << size << " bytes has a wrong length prefix.";
      return -1;
    }
    if (size + kCRsFecMaxPacketOverhead + kCRsFecTransportOverhead > kCRsFecIpPacketSize) {
      RTC_LOG(LS_WARNING) << "Media packet " << size << " bytes with overhead is larger than "
                          << kCRsFecIpPacketSize << " bytes.";
    }
    // Too long for a block: it goes out as usual, outside the protected set.
    if (size > kCRsFecBlockSize)
      continue;
    units.push_back(packet.get());
  }
  const size_t num_units = units.size();
  if (num_units == 0)
    return 0;
  const int fec_count = FecCount(static_cast<int>(num_units), protection_factor,
                                 num_important_packets, use_unequal_protection);
  if (fec_count <= 0)
    return 0;

  // Mask: one bit per sequence number from the first to the last protected
  // packet; a skipped sequence number stays 0.
  const uint16_t base_seq_num = units.front()->seq_num;
  const uint16_t span = static_cast<uint16_t>(units.back()->seq_num - base_seq_num);
  bool ordered = span < kMaxSpan;
  for (size_t j = 1; ordered && j < num_units; ++j) {
    const uint16_t step = static_cast<uint16_t>(units[j]->seq_num - units[j - 1]->seq_num);
    ordered = step >= 1 && step < kMaxSpan;
  }
  if (!ordered) {
    RTC_LOG(LS_INFO) << "Due to sequence number gaps, cannot protect media packets with a "
                        "single block of FEC packets.";
    return -1;
  }
  mask_size_ = static_cast<size_t>(span) / 8 + 1;
  memset(mask_, 0, sizeof(mask_));
  for (const Packet* unit : units) {
    const uint16_t bit = static_cast<uint16_t>(unit->seq_num - base_seq_num);
    mask_[bit >> 3] |= static_cast<uint8_t>(0x80 >> (bit & 7));
  }

  // The code works byte by byte across the blocks, so recovery bytes past
  // the longest unit come from zero padding only and are never sent: cm256
  // needs to work on the first P bytes of each 1500-byte slot only.
  size_t protection_length = 0;
  for (const Packet* unit : units)
    protection_length = std::max(protection_length, unit->data.size());
  std::array<CM256::cm256_block, kCRsFecMaxMediaPackets> blocks;
  for (size_t j = 0; j < num_units; ++j) {
    uint8_t* slot = encode_buffer_.get() + j * kSlotStride;
    const size_t size = units[j]->data.size();
    memcpy(slot, units[j]->data.cdata(), size);
    memset(slot + size, 0, protection_length - size);
    blocks[j].Block = slot;
    blocks[j].Index = static_cast<unsigned char>(j);
  }
  CM256::cm256_encoder_params params;
  params.OriginalCount = static_cast<int>(num_units);
  params.RecoveryCount = fec_count;
  params.BlockBytes = static_cast<int>(protection_length);
  // The recovery blocks come out end to end, P bytes apart.
  if (cm256_->cm256_encode(params, blocks.data(), recovery_buffer_.get()) != 0) {
    // Recovery bytes from an earlier block must never go out as this one's.
    RTC_LOG(LS_WARNING) << "can not Generate fecSsrc:" << fec_ssrc_;
    return -1;
  }

  const size_t header_size = CRsFecHeaderWriter::FecHeaderSize(mask_size_);
  for (int i = 0; i < fec_count; ++i) {
    Packet& fec_packet = generated_fec_packets_[i];
    fec_packet.seq_num = 0;
    fec_packet.data = rtc::CopyOnWriteBuffer(header_size + protection_length);
    memcpy(fec_packet.data.MutableData() + header_size,
           recovery_buffer_.get() + static_cast<size_t>(i) * protection_length,
           protection_length);
    header_writer_.FinalizeFecHeader(protected_media_ssrc_, static_cast<uint8_t>(fec_count),
                                     base_seq_num, mask_, mask_size_, i, num_units,
                                     &fec_packet);
    fec_packets->push_back(&fec_packet);
  }
  return 0;
}

CRsFecCodec::InsertResult CRsFecCodec::DecodeFec(const ReceivedPacket& received_packet,
                                                 RecoveredPacketList* recovered_packets) {
  if (recovered_packets->size() == kCRsFecMaxRecoveredPackets &&
      received_packet.ssrc == recovered_packets->back()->ssrc &&
      MinDiff(received_packet.seq_num, recovered_packets->back()->seq_num) > kBigGapDistance) {
    RTC_LOG(LS_INFO) << "Big gap in media/ULPFEC sequence numbers. No need to keep the old "
                        "packets in the FEC buffers, thus resetting them.";
    ResetState(recovered_packets);
  }
  const InsertResult result = received_packet.is_fec
                                  ? InsertFecPacket(received_packet, recovered_packets)
                                  : InsertMediaPacket(received_packet, recovered_packets);
  DiscardOldRecoveredPackets(recovered_packets);
  AttemptRecovery(recovered_packets);
  return result;
}

void CRsFecCodec::ResetState(RecoveredPacketList* recovered_packets) {
  recovered_packets->clear();
  groups_.clear();
}

CRsFecCodec::InsertResult CRsFecCodec::InsertMediaPacket(const ReceivedPacket& received_packet,
                                                         RecoveredPacketList* recovered_packets) {
  if (received_packet.ssrc != protected_media_ssrc_)
    return InsertResult::kUnknownSsrc;
  auto packet = std::make_unique<RecoveredPacket>();
  packet->ssrc = received_packet.ssrc;
  packet->seq_num = received_packet.seq_num;
  packet->was_recovered = false;
  // A received packet is never handed on again.
  packet->returned = true;
  packet->data = received_packet.data;
  RecoveredPacket* inserted = InsertSorted(recovered_packets, std::move(packet));
  if (inserted == nullptr)
    return InsertResult::kMediaDuplicate;
  UpdateCoveringFecPackets(*inserted);
  return InsertResult::kMediaInserted;
}

bool CRsFecCodec::CheckFecPacket(ReceivedFecPacket* fec_packet, InsertResult* result) const {
  if (!header_reader_.ReadFecHeader(fec_packet)) {
    *result = InsertResult::kTruncated;
    return false;
  }
  const CRsFecHeader& header = fec_packet->header;
  if (header.protected_ssrc != protected_media_ssrc_) {
    RTC_LOG(LS_INFO) << "Received FEC packet is protecting an unknown media SSRC; dropping.";
    *result = InsertResult::kUnknownSsrc;
    return false;
  }
  if (header.header_size > fec_packet->pkt.size() ||
      header.protection_length < kCRsFecMinSourceUnitSize) {
    RTC_LOG(LS_INFO) << "Received corrupted FEC packet; dropping.";
    *result = InsertResult::kCorrupted;
    return false;
  }
  if (header.mask_size == 0 || header.mask_size > kCRsFecMaxMaskSize) {
    RTC_LOG(LS_INFO) << "Received FEC packet with a mask of " << header.mask_size
                     << " bytes; dropping.";
    *result = InsertResult::kBadMask;
    return false;
  }
  if (header.protection_length > kCRsFecBlockSize) {
    RTC_LOG(LS_INFO) << "Received FEC packet protecting " << header.protection_length
                     << " bytes, more than a block; dropping.";
    *result = InsertResult::kOversize;
    return false;
  }
  const uint8_t* mask = fec_packet->pkt.cdata() + header.mask_offset;
  fec_packet->protected_seq_nums.clear();
  fec_packet->protected_seq_nums.reserve(header.mask_size * 8);
  for (size_t byte = 0; byte < header.mask_size; ++byte) {
    for (size_t bit = 0; bit < 8; ++bit) {
      if (mask[byte] & (0x80 >> bit)) {
        fec_packet->protected_seq_nums.push_back(
            static_cast<uint16_t>(header.base_seq_num + byte * 8 + bit));
      }
    }
  }
  const size_t num_media = fec_packet->protected_seq_nums.size();
  if (num_media == 0 || num_media > header_reader_.max_media_packets()) {
    RTC_LOG(LS_INFO) << "Received FEC packet protecting " << num_media
                     << " media packets; dropping.";
    *result = InsertResult::kBadMask;
    return false;
  }
  const size_t fec_count = header.fec_count;
  if (fec_count == 0 || fec_count > header_reader_.max_fec_packets() ||
      num_media + fec_count > kCRsFecBlockCount) {
    RTC_LOG(LS_INFO) << "Received FEC packet with FEC count " << fec_count << " for "
                     << num_media << " media packets; dropping.";
    *result = InsertResult::kBadCounts;
    return false;
  }
  if (header.block_index < num_media || header.block_index >= num_media + fec_count) {
    RTC_LOG(LS_INFO) << "Received FEC packet with block index "
                     << static_cast<int>(header.block_index) << " outside its block; dropping.";
    *result = InsertResult::kBadBlockIndex;
    return false;
  }
  return true;
}

bool CRsFecCodec::IsDuplicateFec(const ReceivedFecPacket& fec_packet) const {
  for (const ProtectionGroup& group : groups_) {
    for (const auto& held : group.fec_packets) {
      if (held->seq_num == fec_packet.seq_num)
        return true;
    }
  }
  return false;
}

CRsFecCodec::InsertResult CRsFecCodec::InsertFecPacket(const ReceivedPacket& received_packet,
                                                       RecoveredPacketList* recovered_packets) {
  auto fec_packet = std::make_unique<ReceivedFecPacket>();
  fec_packet->ssrc = received_packet.ssrc;
  fec_packet->seq_num = received_packet.seq_num;
  fec_packet->pkt = received_packet.data;
  InsertResult result = InsertResult::kFecAdded;
  if (!CheckFecPacket(fec_packet.get(), &result))
    return result;
  // A repeated FEC packet would make the block undecodable.
  if (IsDuplicateFec(*fec_packet))
    return InsertResult::kDuplicateFec;

  const CRsFecHeader& header = fec_packet->header;
  for (ProtectionGroup& group : groups_) {
    // All FEC packets of one block carry the same protection length; one
    // that differs is kept apart so that it cannot spoil the block.
    if (group.base_seq_num != header.base_seq_num || group.mask_size != header.mask_size ||
        group.fec_count != header.fec_count ||
        group.protection_length != header.protection_length ||
        group.protected_seq_nums != fec_packet->protected_seq_nums) {
      continue;
    }
    auto it = group.fec_packets.end();
    for (auto held = group.fec_packets.begin(); held != group.fec_packets.end(); ++held) {
      if ((*held)->header.block_index == header.block_index)
        return InsertResult::kDuplicateFec;
    }
    while (it != group.fec_packets.begin()) {
      auto prev = std::prev(it);
      if (AheadOf<uint16_t>(fec_packet->seq_num, (*prev)->seq_num))
        break;
      it = prev;
    }
    group.fec_packets.insert(it, std::move(fec_packet));
    return InsertResult::kFecAdded;
  }

  ProtectionGroup group;
  group.protected_ssrc = protected_media_ssrc_;
  group.base_seq_num = header.base_seq_num;
  group.mask_size = header.mask_size;
  group.fec_count = header.fec_count;
  group.protection_length = header.protection_length;
  group.protected_seq_nums = fec_packet->protected_seq_nums;
  group.protected_packets.reserve(group.protected_seq_nums.size());
  for (uint16_t seq_num : group.protected_seq_nums) {
    ProtectedPacket packet;
    packet.ssrc = protected_media_ssrc_;
    packet.seq_num = seq_num;
    group.protected_packets.push_back(packet);
  }
  AssignRecoveredPackets(*recovered_packets, &group);
  const bool missing =
      std::any_of(group.protected_packets.begin(), group.protected_packets.end(),
                  [](const ProtectedPacket& packet) { return packet.data.empty(); });
  if (!missing)
    return InsertResult::kFecNothingMissing;
  group.fec_packets.push_back(std::move(fec_packet));
  groups_.push_back(std::move(group));
  if (groups_.size() > kCRsFecMaxProtectionGroups)
    groups_.pop_front();
  return InsertResult::kFecAdded;
}

void CRsFecCodec::UpdateCoveringFecPackets(const RecoveredPacket& packet) {
  if (!FitsBlock(packet.data))
    return;
  for (ProtectionGroup& group : groups_) {
    const int index = ProtectedIndex(group, packet.seq_num);
    if (index >= 0 && group.protected_packets[index].data.empty())
      group.protected_packets[index].data = packet.data;
  }
}

void CRsFecCodec::AssignRecoveredPackets(const RecoveredPacketList& recovered_packets,
                                         ProtectionGroup* group) {
  for (const auto& held : recovered_packets) {
    const int index = ProtectedIndex(*group, held->seq_num);
    if (index >= 0 && FitsBlock(held->data) && group->protected_packets[index].data.empty())
      group->protected_packets[index].data = held->data;
  }
}

void CRsFecCodec::AttemptRecovery(RecoveredPacketList* recovered_packets) {
  auto it = groups_.begin();
  while (it != groups_.end()) {
    const ProtectionGroup& group = *it;
    const size_t num_media = group.protected_packets.size();
    const size_t num_held =
        std::count_if(group.protected_packets.begin(), group.protected_packets.end(),
                      [](const ProtectedPacket& packet) { return !packet.data.empty(); });
    const size_t num_fec = group.fec_packets.size();
    if (num_held < num_media && num_fec + num_held < num_media) {
      if (!IsOldGroup(group, *recovered_packets)) {
        ++it;
        continue;
      }
    } else if (num_held < num_media) {
      // Whether or not it succeeds, a decoded group is done with: a group
      // that fails would otherwise fail again on every packet.
      RecoverGroup(group, recovered_packets);
    }
    DiscardOldRecoveredPackets(recovered_packets);
    groups_.erase(it);
    it = groups_.begin();
  }
}

bool CRsFecCodec::RecoverGroup(const ProtectionGroup& group,
                               RecoveredPacketList* recovered_packets) {
  const size_t num_media = group.protected_packets.size();
  // Only the protected bytes take part (see EncodeFec); the rest of a slot
  // would decode to the zero padding.
  const size_t protection_length = group.protection_length;
  std::array<CM256::cm256_block, kCRsFecMaxMediaPackets> blocks;
  size_t num_blocks = 0;
  for (size_t i = 0; i < num_media && num_blocks < num_media; ++i) {
    const rtc::CopyOnWriteBuffer& unit = group.protected_packets[i].data;
    if (unit.empty())
      continue;
    uint8_t* slot = recovery_buffer_.get() + num_blocks * kSlotStride;
    const size_t size = std::min(unit.size(), protection_length);
    memcpy(slot, unit.cdata(), size);
    memset(slot + size, 0, protection_length - size);
    blocks[num_blocks].Block = slot;
    blocks[num_blocks].Index = static_cast<unsigned char>(i);
    ++num_blocks;
  }
  const size_t first_rebuilt = num_blocks;
  size_t last_fec_size = 0;
  for (const auto& fec_packet : group.fec_packets) {
    if (num_blocks == num_media)
      break;
    const CRsFecHeader& header = fec_packet->header;
    uint8_t* slot = recovery_buffer_.get() + num_blocks * kSlotStride;
    memcpy(slot, fec_packet->pkt.cdata() + header.header_size, protection_length);
    blocks[num_blocks].Block = slot;
    blocks[num_blocks].Index = header.block_index;
    last_fec_size = fec_packet->pkt.size();
    ++num_blocks;
  }
  if (num_blocks < num_media)
    return false;

  CM256::cm256_encoder_params params;
  params.OriginalCount = static_cast<int>(num_media);
  params.RecoveryCount = group.fec_count;
  params.BlockBytes = static_cast<int>(protection_length);
  if (cm256_->cm256_decode(params, blocks.data()) != 0) {
    RTC_LOG(LS_WARNING) << "CRsFEC block at base " << group.base_seq_num
                        << " cannot be decoded; dropping it.";
    return false;
  }

  // A rebuilt unit must be a whole RTP packet of the protected stream that
  // lies inside the protected bytes and sits where the mask puts it.
  for (size_t k = first_rebuilt; k < num_blocks; ++k) {
    const uint8_t* slot = static_cast<const uint8_t*>(blocks[k].Block);
    const size_t index = blocks[k].Index;
    const size_t length = ReadBe16(slot);
    const bool valid = index < num_media && length >= kCRsFecRtpHeaderSize &&
                       length + kCRsFecLengthPrefixSize <= group.protection_length &&
                       ReadBe32(slot + kUnitSsrcOffset) == group.protected_ssrc &&
                       ReadBe16(slot + kUnitSeqNumOffset) == group.protected_seq_nums[index];
    if (!valid) {
      RTC_LOG(LS_ERROR) << "[QOE][CRSFEC] : crsfec error: [max_fec_packet_size: "
                        << last_fec_size << "]"
                        << " [source_size: " << length << "]";
      RTC_LOG(LS_ERROR) << "[QOE][CRSFEC] : crsfec error return";
      return false;
    }
  }
  for (size_t k = first_rebuilt; k < num_blocks; ++k) {
    const uint8_t* slot = static_cast<const uint8_t*>(blocks[k].Block);
    auto packet = std::make_unique<RecoveredPacket>();
    packet->ssrc = group.protected_ssrc;
    packet->seq_num = ReadBe16(slot + kUnitSeqNumOffset);
    packet->was_recovered = true;
    packet->returned = false;
    packet->data = rtc::CopyOnWriteBuffer(slot, ReadBe16(slot) + kCRsFecLengthPrefixSize);
    RecoveredPacket* inserted = InsertSorted(recovered_packets, std::move(packet));
    if (inserted != nullptr)
      UpdateCoveringFecPackets(*inserted);
  }
  return true;
}

bool CRsFecCodec::IsOldGroup(const ProtectionGroup& group,
                             const RecoveredPacketList& recovered_packets) const {
  if (recovered_packets.empty())
    return false;
  const RecoveredPacket& newest = *recovered_packets.back();
  if (newest.ssrc == group.protected_ssrc) {
    for (const ProtectedPacket& packet : group.protected_packets) {
      if (!packet.data.empty() && MinDiff(packet.seq_num, newest.seq_num) >= kOldGroupDistance)
        return true;
    }
    return false;
  }
  for (const auto& fec_packet : group.fec_packets) {
    if (MinDiff(fec_packet->seq_num, newest.seq_num) >= kOldGroupDistance)
      return true;
  }
  return false;
}

}  // namespace webrtc
