#include "modules/rtp_rtcp/source/red_packet.h"

#include "modules/rtp_rtcp/source/byte_io.h"

namespace webrtc {
namespace {

constexpr size_t kRedHeaderSize = 4;
constexpr size_t kRedPrimaryHeaderSize = 1;
constexpr uint8_t kFollowBit = 0x80;

}  // namespace

const char* RedParseErrorName(RedParseError error) {
  switch (error) {
    case RedParseError::kNone:
      return "none";
    case RedParseError::kEmpty:
      return "empty RED payload";
    case RedParseError::kTruncatedHeader:
      return "truncated RED block header";
    case RedParseError::kBlockPastEnd:
      return "RED block past the end";
  }
  return "unknown";
}

bool ParseRedPayload(const uint8_t* payload,
                     size_t size,
                     std::vector<RedBlock>* blocks,
                     RedParseError* error) {
  blocks->clear();
  auto fail = [&](RedParseError e) {
    blocks->clear();
    if (error)
      *error = e;
    return false;
  };
  if (size == 0)
    return fail(RedParseError::kEmpty);

  // Headers first: every block length must be known before the data.
  size_t offset = 0;
  size_t data_total = 0;
  while (payload[offset] & kFollowBit) {
    if (size - offset < kRedHeaderSize)
      return fail(RedParseError::kTruncatedHeader);
    const uint8_t* h = payload + offset;
    RedBlock block;
    block.payload_type = h[0] & 0x7F;
    uint32_t rest = ReadBe24(h + 1);
    block.timestamp_offset = static_cast<uint16_t>(rest >> 10);
    block.size = rest & kRedMaxBlockLength;
    data_total += block.size;
    blocks->push_back(block);
    offset += kRedHeaderSize;
    if (offset >= size)
      return fail(RedParseError::kTruncatedHeader);
  }
  RedBlock primary;
  primary.payload_type = payload[offset] & 0x7F;
  primary.primary = true;
  offset += kRedPrimaryHeaderSize;
  if (data_total > size - offset)
    return fail(RedParseError::kBlockPastEnd);
  for (RedBlock& block : *blocks) {
    block.data = payload + offset;
    offset += block.size;
  }
  primary.data = payload + offset;
  primary.size = size - offset;
  blocks->push_back(primary);
  if (error)
    *error = RedParseError::kNone;
  return true;
}

bool WriteRedPayload(const std::vector<RedRedundantBlock>& redundant,
                     uint8_t primary_payload_type,
                     const uint8_t* primary,
                     size_t primary_size,
                     std::vector<uint8_t>* out) {
  if (primary_payload_type > 0x7F)
    return false;
  std::vector<uint8_t> bytes;
  for (const RedRedundantBlock& block : redundant) {
    if (block.payload_type > 0x7F || block.timestamp_offset > kRedMaxTimestampOffset ||
        block.data.size() > kRedMaxBlockLength) {
      return false;
    }
    uint8_t header[kRedHeaderSize];
    header[0] = kFollowBit | block.payload_type;
    WriteBe24(header + 1, static_cast<uint32_t>(block.timestamp_offset) << 10 |
                              static_cast<uint32_t>(block.data.size()));
    bytes.insert(bytes.end(), header, header + kRedHeaderSize);
  }
  bytes.push_back(primary_payload_type);
  for (const RedRedundantBlock& block : redundant)
    bytes.insert(bytes.end(), block.data.begin(), block.data.end());
  if (primary_size > 0)
    bytes.insert(bytes.end(), primary, primary + primary_size);
  *out = std::move(bytes);
  return true;
}

bool WrapInRed(const RtpPacket& media, uint8_t red_payload_type, RtpPacket* red) {
  if (red_payload_type > 0x7F)
    return false;
  red->CopyHeaderFrom(media);
  red->SetPayloadType(red_payload_type);
  uint8_t* payload = red->SetPayloadSize(kRedPrimaryHeaderSize + media.payload_size());
  if (payload == nullptr)
    return false;
  payload[0] = media.PayloadType();
  std::copy(media.payload(), media.payload() + media.payload_size(), payload + 1);
  return media.padding_size() == 0 || red->SetPadding(media.padding_size());
}

bool UnwrapRedPrimary(const RtpPacket& red, std::vector<uint8_t>* media, RedParseError* error) {
  std::vector<RedBlock> blocks;
  if (!ParseRedPayload(red.payload(), red.payload_size(), &blocks, error))
    return false;
  const RedBlock& primary = blocks.back();
  const uint8_t* data = red.data();
  media->assign(data, data + red.headers_size());
  (*media)[1] = static_cast<uint8_t>((data[1] & 0x80) | primary.payload_type);
  media->insert(media->end(), primary.data, primary.data + primary.size);
  // Padding as the RED packet had it; the padding bit in byte 0 is kept.
  const uint8_t* padding = red.payload() + red.payload_size();
  media->insert(media->end(), padding, padding + red.padding_size());
  return true;
}

}  // namespace webrtc
