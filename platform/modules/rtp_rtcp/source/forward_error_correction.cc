#include "modules/rtp_rtcp/source/forward_error_correction.h"

#include <algorithm>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/fec_private_tables_bursty.h"
#include "modules/rtp_rtcp/source/flexfec_header_reader_writer.h"
#include "modules/rtp_rtcp/source/ulpfec_header_reader_writer.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr uint8_t kRecoveryBitsMask = 0x3F;  // P, X and CC
constexpr uint8_t kRtpVersion2 = 0x80;

}  // namespace

const char* FecParseErrorName(FecParseError error) {
  switch (error) {
    case FecParseError::kNone:
      return "none";
    case FecParseError::kTooShort:
      return "FEC packet too short";
    case FecParseError::kTruncatedMask:
      return "FEC mask past the end";
    case FecParseError::kUnsupported:
      return "unsupported FEC header";
    case FecParseError::kEmptyMask:
      return "FEC mask protects nothing";
    case FecParseError::kPayloadTooShort:
      return "FEC payload shorter than its protection length";
  }
  return "unknown";
}

std::unique_ptr<ForwardErrorCorrection> ForwardErrorCorrection::CreateUlpfec(uint32_t ssrc) {
  return std::make_unique<ForwardErrorCorrection>(std::make_unique<UlpfecHeaderFormat>(), ssrc,
                                                  ssrc);
}

std::unique_ptr<ForwardErrorCorrection> ForwardErrorCorrection::CreateFlexfec(
    uint32_t fec_ssrc,
    uint32_t protected_media_ssrc) {
  return std::make_unique<ForwardErrorCorrection>(std::make_unique<FlexfecHeaderFormat>(), fec_ssrc,
                                                  protected_media_ssrc);
}

ForwardErrorCorrection::ForwardErrorCorrection(std::unique_ptr<FecHeaderFormat> format,
                                               uint32_t fec_ssrc,
                                               uint32_t protected_media_ssrc)
    : format_(std::move(format)),
      fec_ssrc_(fec_ssrc),
      protected_media_ssrc_(protected_media_ssrc) {}

size_t ForwardErrorCorrection::NumFecPackets(size_t num_media_packets, int protection_factor) {
  if (protection_factor <= 0 || num_media_packets == 0)
    return 0;
  size_t factor = static_cast<size_t>(std::min(protection_factor, 255));
  size_t num_fec = (num_media_packets * factor + 128) >> 8;
  return std::clamp<size_t>(num_fec, 1, num_media_packets);
}

PacketMaskTable ForwardErrorCorrection::PacketMasks(size_t num_media,
                                                    size_t num_fec,
                                                    FecMaskType type) {
  return type == kFecMaskBursty ? BurstyPacketMasks(num_media, num_fec)
                                : RandomPacketMasks(num_media, num_fec);
}

bool ForwardErrorCorrection::EncodeFec(const std::vector<const RtpPacket*>& media,
                                       int protection_factor,
                                       FecMaskType mask_type,
                                       std::vector<std::vector<uint8_t>>* fec_payloads) const {
  fec_payloads->clear();
  if (media.empty())
    return true;
  const uint16_t base = media.front()->SequenceNumber();
  std::vector<uint16_t> offsets;
  size_t max_length = 0;
  for (const RtpPacket* packet : media) {
    if (packet->Ssrc() != protected_media_ssrc_) {
      RTC_LOG(LS_WARNING) << "FEC block mixes SSRCs; not protected.";
      return false;
    }
    uint16_t offset = static_cast<uint16_t>(packet->SequenceNumber() - base);
    if (offset >= format_->MaxPacketSpan() || (!offsets.empty() && offset <= offsets.back())) {
      RTC_LOG(LS_WARNING) << "FEC block of " << media.size()
                          << " packets is out of order or too wide; not protected.";
      return false;
    }
    offsets.push_back(offset);
    max_length = std::max(max_length, packet->size() - kRtpHeaderSize);
  }
  const size_t span = static_cast<size_t>(offsets.back()) + 1;
  const size_t header_size = format_->HeaderSize(span);
  if (header_size + max_length > kIpPacketSize - kRtpHeaderSize) {
    RTC_LOG(LS_WARNING) << "Media packet of " << max_length + kRtpHeaderSize
                        << " bytes is too long to protect.";
    return false;
  }
  const size_t num_fec = NumFecPackets(media.size(), protection_factor);
  if (num_fec == 0)
    return true;
  const PacketMaskTable masks =
      PacketMasks(media.size(), num_fec, static_cast<FecMaskType>(mask_type));
  for (size_t row = 0; row < num_fec; ++row) {
    FecHeader header;
    header.protected_ssrc = protected_media_ssrc_;
    header.seq_num_base = base;
    std::vector<uint8_t> xor_data;
    for (size_t i = 0; i < media.size(); ++i) {
      if (!masks[row][i])
        continue;
      const RtpPacket& packet = *media[i];
      const uint8_t* bytes = packet.data();
      const size_t length = packet.size() - kRtpHeaderSize;
      header.protected_offsets.push_back(offsets[i]);
      header.recovery_byte0 ^= bytes[0] & kRecoveryBitsMask;
      header.recovery_byte1 ^= bytes[1];
      header.timestamp_recovery ^= ReadBe32(bytes + 4);
      header.length_recovery ^= static_cast<uint16_t>(length);
      if (xor_data.size() < length)
        xor_data.resize(length, 0);
      for (size_t b = 0; b < length; ++b)
        xor_data[b] ^= bytes[kRtpHeaderSize + b];
    }
    header.protection_length = xor_data.size();
    std::vector<uint8_t> out(header_size + xor_data.size());
    format_->Write(header, span, out.data());
    std::copy(xor_data.begin(), xor_data.end(), out.begin() + header_size);
    fec_payloads->push_back(std::move(out));
  }
  return true;
}

int64_t ForwardErrorCorrection::Unwrap(uint16_t seq_num) {
  const int16_t delta = static_cast<int16_t>(seq_num - static_cast<uint16_t>(reference_seq_));
  return reference_seq_ + delta;
}

void ForwardErrorCorrection::ResetState() {
  has_reference_ = false;
  reference_seq_ = 0;
  oldest_kept_ = 0;
  media_packets_.clear();
  fec_packets_.clear();
}

ForwardErrorCorrection::DecodeResult ForwardErrorCorrection::DecodeFec(
    const ReceivedPacket& packet,
    std::vector<std::vector<uint8_t>>* recovered,
    FecParseError* parse_error) {
  if (parse_error)
    *parse_error = FecParseError::kNone;
  FecHeader header;
  uint16_t first_protected = packet.seq_num;
  if (packet.is_fec) {
    FecParseError error = format_->Read(packet.data, packet.size, &header);
    if (error != FecParseError::kNone) {
      if (parse_error)
        *parse_error = error;
      return DecodeResult::kMalformed;
    }
    // FlexFEC names the protected stream; ULPFEC shares its SSRC.
    if (fec_ssrc_ != protected_media_ssrc_ && header.protected_ssrc != protected_media_ssrc_) {
      return DecodeResult::kForeign;
    }
    if (kRtpHeaderSize + header.protection_length > kIpPacketSize)
      return DecodeResult::kMalformed;
    first_protected = header.seq_num_base;
  } else if (packet.size < kRtpHeaderSize) {
    return DecodeResult::kMalformed;
  }

  // A far jump means a new stream epoch: what we hold cannot help it.
  if (has_reference_) {
    const int16_t delta =
        static_cast<int16_t>(first_protected - static_cast<uint16_t>(reference_seq_));
    if (delta > kMaxSequenceJump || delta < -kMaxSequenceJump)
      ResetState();
  }
  if (!has_reference_) {
    has_reference_ = true;
    reference_seq_ = first_protected;
    oldest_kept_ = reference_seq_ - kMaxSequenceJump;
  }

  if (!packet.is_fec) {
    const int64_t seq = Unwrap(packet.seq_num);
    if (seq < oldest_kept_)
      return DecodeResult::kStale;
    if (media_packets_.count(seq) != 0)
      return DecodeResult::kDuplicate;
    InsertMedia(seq, std::vector<uint8_t>(packet.data, packet.data + packet.size));
  } else {
    const int64_t base = Unwrap(header.seq_num_base);
    if (base < oldest_kept_)
      return DecodeResult::kStale;
    for (const TrackedFec& fec : fec_packets_) {
      if (fec.seq_num == packet.seq_num && fec.header.seq_num_base == header.seq_num_base)
        return DecodeResult::kDuplicate;
    }
    TrackedFec fec;
    fec.seq_num = packet.seq_num;
    for (uint16_t offset : header.protected_offsets)
      fec.protected_seqs.push_back(base + offset);
    const uint8_t* xor_data = packet.data + header.header_size;
    fec.payload.assign(xor_data, xor_data + header.protection_length);
    fec.header = std::move(header);
    reference_seq_ = std::max(reference_seq_, fec.protected_seqs.back());
    fec_packets_.push_back(std::move(fec));
    if (fec_packets_.size() > kMaxTrackedFecPackets)
      fec_packets_.erase(fec_packets_.begin());
  }
  AttemptRecovery(recovered);
  return DecodeResult::kAccepted;
}

void ForwardErrorCorrection::InsertMedia(int64_t seq, std::vector<uint8_t> packet) {
  media_packets_.emplace(seq, std::move(packet));
  reference_seq_ = std::max(reference_seq_, seq);
  Trim();
}

void ForwardErrorCorrection::Trim() {
  bool trimmed = false;
  while (media_packets_.size() > kMaxTrackedMediaPackets) {
    oldest_kept_ = media_packets_.begin()->first + 1;
    media_packets_.erase(media_packets_.begin());
    trimmed = true;
  }
  // Forgetting a packet that arrived must not make it look lost; FEC
  // reaching below the kept range goes too.
  if (trimmed) {
    fec_packets_.erase(std::remove_if(fec_packets_.begin(), fec_packets_.end(),
                                      [this](const TrackedFec& fec) {
                                        return fec.protected_seqs.front() < oldest_kept_;
                                      }),
                       fec_packets_.end());
  }
}

void ForwardErrorCorrection::AttemptRecovery(std::vector<std::vector<uint8_t>>* recovered) {
  // Each rebuilt packet removes one FEC packet, so this ends.
  bool progress = true;
  while (progress) {
    progress = false;
    for (auto it = fec_packets_.begin(); it != fec_packets_.end();) {
      size_t missing_count = 0;
      int64_t missing = 0;
      for (int64_t seq : it->protected_seqs) {
        if (media_packets_.count(seq) == 0) {
          ++missing_count;
          missing = seq;
        }
      }
      if (missing_count == 0) {
        it = fec_packets_.erase(it);
        continue;
      }
      if (missing_count > 1) {
        ++it;
        continue;
      }
      std::vector<uint8_t> packet;
      bool ok = Recover(*it, missing, &packet);
      fec_packets_.erase(it);
      if (!ok) {
        ++inconsistent_fec_packets_;
      } else {
        recovered->push_back(packet);
        InsertMedia(missing, std::move(packet));
      }
      progress = true;
      break;
    }
  }
}

bool ForwardErrorCorrection::Recover(const TrackedFec& fec,
                                     int64_t missing,
                                     std::vector<uint8_t>* packet) const {
  const FecHeader& h = fec.header;
  uint8_t byte0 = h.recovery_byte0;
  uint8_t byte1 = h.recovery_byte1;
  uint32_t timestamp = h.timestamp_recovery;
  uint16_t length = h.length_recovery;
  std::vector<uint8_t> data = fec.payload;
  for (int64_t seq : fec.protected_seqs) {
    if (seq == missing)
      continue;
    const std::vector<uint8_t>& media = media_packets_.at(seq);
    const size_t media_length = media.size() - kRtpHeaderSize;
    if (media_length > data.size())
      return false;
    byte0 ^= media[0] & kRecoveryBitsMask;
    byte1 ^= media[1];
    timestamp ^= ReadBe32(media.data() + 4);
    length ^= static_cast<uint16_t>(media_length);
    for (size_t b = 0; b < media_length; ++b)
      data[b] ^= media[kRtpHeaderSize + b];
  }
  if (length > data.size())
    return false;
  packet->assign(kRtpHeaderSize + length, 0);
  uint8_t* out = packet->data();
  out[0] = static_cast<uint8_t>(kRtpVersion2 | (byte0 & kRecoveryBitsMask));
  out[1] = byte1;
  WriteBe16(out + 2, static_cast<uint16_t>(missing));
  WriteBe32(out + 4, timestamp);
  WriteBe32(out + 8, protected_media_ssrc_);
  std::copy(data.begin(), data.begin() + length, out + kRtpHeaderSize);
  // What the XOR gives must still be an RTP packet (CSRCs, extensions and
  // padding within its length).
  RtpPacket check;
  return check.Parse(packet->data(), packet->size());
}

}  // namespace webrtc
