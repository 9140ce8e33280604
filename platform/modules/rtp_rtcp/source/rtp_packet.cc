#include "modules/rtp_rtcp/source/rtp_packet.h"

#include <cstring>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr uint8_t kRtpVersion = 2;
constexpr uint16_t kOneByteProfile = 0xBEDE;
// RFC 8285 4.3: 0x100 followed by four "appbits" we neither set nor read.
constexpr uint16_t kTwoByteProfile = 0x1000;
constexpr uint16_t kTwoByteProfileMask = 0xFFF0;
constexpr size_t kExtensionBlockHeaderSize = 4;
constexpr size_t kMaxOneByteLength = 16;
constexpr uint8_t kOneByteTerminatorId = 15;

}  // namespace

const char* RtpPacket::ParseErrorName(ParseError error) {
  switch (error) {
    case ParseError::kNone:
      return "none";
    case ParseError::kTooShort:
      return "too short";
    case ParseError::kBadVersion:
      return "bad version";
    case ParseError::kCsrcPastEnd:
      return "CSRC count past the end";
    case ParseError::kBadExtensionLength:
      return "bad extension length";
    case ParseError::kBadPadding:
      return "bad padding";
  }
  return "unknown";
}

RtpPacket::RtpPacket() : RtpPacket(nullptr) {}

RtpPacket::RtpPacket(const RtpHeaderExtensionMap* extensions, size_t capacity)
    : capacity_(std::max(capacity, kRtpHeaderSize)) {
  if (extensions != nullptr)
    extensions_ = *extensions;
  Clear();
}

void RtpPacket::Clear() {
  buffer_.assign(kRtpHeaderSize, 0);
  buffer_[0] = kRtpVersion << 6;
  payload_offset_ = kRtpHeaderSize;
  payload_size_ = 0;
  padding_size_ = 0;
  extension_entries_.clear();
}

bool RtpPacket::Parse(const uint8_t* data, size_t size, ParseError* error) {
  auto fail = [&](ParseError why) {
    Clear();
    if (error != nullptr)
      *error = why;
    return false;
  };
  if (data == nullptr || size < kRtpHeaderSize)
    return fail(ParseError::kTooShort);
  if ((data[0] >> 6) != kRtpVersion)
    return fail(ParseError::kBadVersion);
  if (size > capacity_)
    capacity_ = size;
  const bool has_padding = (data[0] & 0x20) != 0;
  const bool has_extension = (data[0] & 0x10) != 0;
  const size_t csrc_count = data[0] & 0x0F;
  size_t offset = kRtpHeaderSize + 4 * csrc_count;
  if (offset > size)
    return fail(ParseError::kCsrcPastEnd);

  std::vector<ExtensionEntry> entries;
  if (has_extension) {
    if (offset + kExtensionBlockHeaderSize > size)
      return fail(ParseError::kBadExtensionLength);
    const uint16_t profile = ReadBe16(data + offset);
    const size_t block_size = 4 * static_cast<size_t>(ReadBe16(data + offset + 2));
    const size_t begin = offset + kExtensionBlockHeaderSize;
    if (begin + block_size > size)
      return fail(ParseError::kBadExtensionLength);
    const bool one_byte = profile == kOneByteProfile;
    const bool two_byte = (profile & kTwoByteProfileMask) == kTwoByteProfile;
    size_t i = 0;
    while ((one_byte || two_byte) && i < block_size) {
      const uint8_t* p = data + begin + i;
      uint8_t id;
      size_t length;
      size_t header;
      if (one_byte) {
        if (p[0] == 0) {  // padding between elements
          ++i;
          continue;
        }
        id = p[0] >> 4;
        if (id == 0 || id == kOneByteTerminatorId)
          break;  // RFC 8285 4.2: stop reading the block
        length = (p[0] & 0x0F) + 1u;
        header = 1;
      } else {
        if (p[0] == 0) {
          ++i;
          continue;
        }
        if (i + 2 > block_size)
          return fail(ParseError::kBadExtensionLength);
        id = p[0];
        length = p[1];
        header = 2;
      }
      if (i + header + length > block_size)
        return fail(ParseError::kBadExtensionLength);
      bool duplicate = false;
      for (const ExtensionEntry& e : entries)
        duplicate |= e.id == id;
      // A value of length 0 (two-byte form only) carries nothing to read.
      if (!duplicate && length > 0) {
        entries.push_back(ExtensionEntry{id, static_cast<uint8_t>(length), begin + i + header});
      }
      i += header + length;
    }
    offset = begin + block_size;
  }

  size_t padding = 0;
  if (has_padding) {
    if (offset >= size)
      return fail(ParseError::kBadPadding);
    padding = data[size - 1];
    if (padding == 0 || padding > size - offset)
      return fail(ParseError::kBadPadding);
  }

  if (data == buffer_.data())
    buffer_.resize(size);  // parsing our own bytes: they are in place
  else
    buffer_.assign(data, data + size);
  payload_offset_ = offset;
  padding_size_ = padding;
  payload_size_ = size - offset - padding;
  extension_entries_ = std::move(entries);
  if (error != nullptr)
    *error = ParseError::kNone;
  return true;
}

uint16_t RtpPacket::SequenceNumber() const { return ReadBe16(buffer_.data() + 2); }
uint32_t RtpPacket::Timestamp() const { return ReadBe32(buffer_.data() + 4); }
uint32_t RtpPacket::Ssrc() const { return ReadBe32(buffer_.data() + 8); }

std::vector<uint32_t> RtpPacket::Csrcs() const {
  size_t count = buffer_[0] & 0x0F;
  std::vector<uint32_t> csrcs(count);
  for (size_t i = 0; i < count; ++i)
    csrcs[i] = ReadBe32(buffer_.data() + kRtpHeaderSize + 4 * i);
  return csrcs;
}

void RtpPacket::CopyHeaderFrom(const RtpPacket& packet) {
  extensions_ = packet.extensions_;
  capacity_ = std::max(capacity_, packet.payload_offset_);
  buffer_.assign(packet.buffer_.begin(), packet.buffer_.begin() + packet.payload_offset_);
  buffer_[0] &= ~0x20;  // no padding
  payload_offset_ = packet.payload_offset_;
  payload_size_ = 0;
  padding_size_ = 0;
  extension_entries_ = packet.extension_entries_;
}

void RtpPacket::SetMarker(bool marker_bit) {
  buffer_[1] = static_cast<uint8_t>((buffer_[1] & 0x7F) | (marker_bit ? 0x80 : 0));
}

void RtpPacket::SetPayloadType(uint8_t payload_type) {
  buffer_[1] = static_cast<uint8_t>((buffer_[1] & 0x80) | (payload_type & 0x7F));
}

void RtpPacket::SetSequenceNumber(uint16_t seq_no) { WriteBe16(buffer_.data() + 2, seq_no); }
void RtpPacket::SetTimestamp(uint32_t timestamp) { WriteBe32(buffer_.data() + 4, timestamp); }
void RtpPacket::SetSsrc(uint32_t ssrc) { WriteBe32(buffer_.data() + 8, ssrc); }

bool RtpPacket::SetCsrcs(const std::vector<uint32_t>& csrcs) {
  if (csrcs.size() > kMaxRtpCsrcs)
    return false;
  return Rebuild(csrcs, CurrentExtensions());
}

const RtpPacket::ExtensionEntry* RtpPacket::FindEntry(int id) const {
  for (const ExtensionEntry& e : extension_entries_) {
    if (e.id == id)
      return &e;
  }
  return nullptr;
}

bool RtpPacket::HasExtension(RTPExtensionType type) const {
  int id = extensions_.GetId(type);
  return id != RtpHeaderExtensionMap::kInvalidId && FindEntry(id) != nullptr;
}

const uint8_t* RtpPacket::FindExtension(RTPExtensionType type, size_t* size) const {
  int id = extensions_.GetId(type);
  if (id == RtpHeaderExtensionMap::kInvalidId)
    return nullptr;
  const ExtensionEntry* entry = FindEntry(id);
  if (entry == nullptr)
    return nullptr;
  *size = entry->length;
  return buffer_.data() + entry->offset;
}

std::vector<RtpPacket::PendingExtension> RtpPacket::CurrentExtensions() const {
  std::vector<PendingExtension> out;
  out.reserve(extension_entries_.size());
  for (const ExtensionEntry& e : extension_entries_) {
    const uint8_t* p = buffer_.data() + e.offset;
    out.push_back(PendingExtension{e.id, std::vector<uint8_t>(p, p + e.length)});
  }
  return out;
}

uint8_t* RtpPacket::AllocateExtension(RTPExtensionType type, size_t size) {
  int id = extensions_.GetId(type);
  if (id == RtpHeaderExtensionMap::kInvalidId || size == 0 || size > kMaxExtensionValueSize)
    return nullptr;
  const ExtensionEntry* existing = FindEntry(id);
  if (existing != nullptr && existing->length == size) {
    uint8_t* p = buffer_.data() + existing->offset;
    memset(p, 0, size);
    return p;
  }
  std::vector<PendingExtension> wanted = CurrentExtensions();
  bool replaced = false;
  for (PendingExtension& e : wanted) {
    if (e.id == id) {
      e.value.assign(size, 0);
      replaced = true;
    }
  }
  if (!replaced)
    wanted.push_back(PendingExtension{static_cast<uint8_t>(id), std::vector<uint8_t>(size, 0)});
  if (!Rebuild(Csrcs(), wanted))
    return nullptr;
  const ExtensionEntry* entry = FindEntry(id);
  return entry != nullptr ? buffer_.data() + entry->offset : nullptr;
}

bool RtpPacket::RemoveExtension(RTPExtensionType type) {
  int id = extensions_.GetId(type);
  if (id == RtpHeaderExtensionMap::kInvalidId || FindEntry(id) == nullptr)
    return false;
  std::vector<PendingExtension> wanted = CurrentExtensions();
  wanted.erase(std::remove_if(wanted.begin(), wanted.end(),
                              [id](const PendingExtension& e) { return e.id == id; }),
               wanted.end());
  return Rebuild(Csrcs(), wanted);
}

bool RtpPacket::Rebuild(const std::vector<uint32_t>& csrcs,
                        const std::vector<PendingExtension>& extensions) {
  bool one_byte = true;
  for (const PendingExtension& e : extensions) {
    if (e.id > RtpHeaderExtensionMap::kMaxOneByteId || e.value.empty() ||
        e.value.size() > kMaxOneByteLength)
      one_byte = false;
  }
  size_t element_bytes = 0;
  for (const PendingExtension& e : extensions)
    element_bytes += (one_byte ? 1 : 2) + e.value.size();
  const size_t padded = (element_bytes + 3) / 4 * 4;
  const size_t block = extensions.empty() ? 0 : kExtensionBlockHeaderSize + padded;
  const size_t new_offset = kRtpHeaderSize + 4 * csrcs.size() + block;
  const size_t tail = payload_size_ + padding_size_;
  if (new_offset + tail > capacity_ || padded / 4 > 0xFFFF)
    return false;

  std::vector<uint8_t> out(new_offset + tail, 0);
  memcpy(out.data(), buffer_.data(), kRtpHeaderSize);
  out[0] = static_cast<uint8_t>((out[0] & 0xE0) | csrcs.size());
  for (size_t i = 0; i < csrcs.size(); ++i)
    WriteBe32(out.data() + kRtpHeaderSize + 4 * i, csrcs[i]);
  std::vector<ExtensionEntry> entries;
  if (extensions.empty()) {
    out[0] &= ~0x10;
  } else {
    out[0] |= 0x10;
    size_t pos = kRtpHeaderSize + 4 * csrcs.size();
    WriteBe16(out.data() + pos, one_byte ? kOneByteProfile : kTwoByteProfile);
    WriteBe16(out.data() + pos + 2, static_cast<uint16_t>(padded / 4));
    pos += kExtensionBlockHeaderSize;
    for (const PendingExtension& e : extensions) {
      if (one_byte) {
        out[pos++] = static_cast<uint8_t>(e.id << 4 | (e.value.size() - 1));
      } else {
        out[pos++] = e.id;
        out[pos++] = static_cast<uint8_t>(e.value.size());
      }
      memcpy(out.data() + pos, e.value.data(), e.value.size());
      entries.push_back(ExtensionEntry{e.id, static_cast<uint8_t>(e.value.size()), pos});
      pos += e.value.size();
    }
  }
  if (tail > 0)
    memcpy(out.data() + new_offset, buffer_.data() + payload_offset_, tail);
  buffer_ = std::move(out);
  payload_offset_ = new_offset;
  extension_entries_ = std::move(entries);
  return true;
}

uint8_t* RtpPacket::SetPayloadSize(size_t size) {
  if (payload_offset_ + size > capacity_) {
    RTC_LOG(LS_WARNING) << "RTP payload of " << size << " bytes does not fit";
    return nullptr;
  }
  buffer_.resize(payload_offset_ + size);
  buffer_[0] &= ~0x20;
  payload_size_ = size;
  padding_size_ = 0;
  return buffer_.data() + payload_offset_;
}

uint8_t* RtpPacket::AllocatePayload(size_t size) {
  if (SetPayloadSize(0) == nullptr)
    return nullptr;
  uint8_t* payload = SetPayloadSize(size);
  return payload;
}

bool RtpPacket::SetPadding(size_t padding_size) {
  if (padding_size > 255 || payload_offset_ + payload_size_ + padding_size > capacity_)
    return false;
  buffer_.resize(payload_offset_ + payload_size_ + padding_size);
  padding_size_ = padding_size;
  if (padding_size == 0) {
    buffer_[0] &= ~0x20;
    return true;
  }
  std::fill(buffer_.begin() + payload_offset_ + payload_size_, buffer_.end(), 0);
  buffer_.back() = static_cast<uint8_t>(padding_size);
  buffer_[0] |= 0x20;
  return true;
}

}  // namespace webrtc
