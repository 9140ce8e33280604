/*
 * Extracts SEI user-data texts from one H.264 frame. ReadTexts looks at the first bytes and hands
 * the frame to the Annex B walker or the length-prefixed one; both find SEI units and pass the
 * bytes after the NAL header to ReadMessage, which appends at most one text per unit.
 * IsValidUtf8Text is a separate check that ReadTexts does not apply, so callers that need UTF-8
 * must call it themselves.
 */
#include "video/h264_sei_reader.h"

#include <cstring>

namespace webrtc {
namespace {

// The low five bits hold the NAL type; the bits above are ignored, so 0x06 and 0x66 both count as
// SEI.
constexpr uint8_t kNalTypeMask = 0x1F;
constexpr uint8_t kSeiNalType = 6;
constexpr int kUserDataUnregistered = 5;
constexpr size_t kUuidSize = 16;
constexpr size_t kLengthPrefixSize = 4;

bool IsSeiHeader(uint8_t byte) { return (byte & kNalTypeMask) == kSeiNalType; }

// The FF-continued value at `*pos`; false when the bytes run out first.
bool ReadFfCoded(const uint8_t* data, size_t size, size_t* pos, size_t* value) {
  size_t sum = 0;
  while (*pos < size) {
    const uint8_t byte = data[(*pos)++];
    // FF means that more follows and a smaller byte ends the value: FF FF 05 gives 255 + 255 + 5 =
    // 515, and FF 00 gives 255.
    sum += byte;
    if (byte != 0xFF) {
      *value = sum;
      return true;
    }
  }
  return false;
}

// One SEI message from the bytes after the NAL header.
void ReadMessage(const uint8_t* data, size_t size, std::vector<std::string>* texts) {
  size_t pos = 0;
  size_t type = 0;
  size_t payload_size = 0;
  if (!ReadFfCoded(data, size, &pos, &type) || !ReadFfCoded(data, size, &pos, &payload_size))
    return;
  // `pos` never passes `size`, so the subtraction cannot wrap. Checking the lower bound here also
  // keeps the subtraction of kUuidSize below from wrapping.
  if (type != kUserDataUnregistered || payload_size < kUuidSize || payload_size > size - pos)
    return;
  const size_t user_size = payload_size - kUuidSize;
  if (user_size == 0)
    return;
  const uint8_t* user = data + pos + kUuidSize;
  const size_t copy = user_size < H264SeiReader::kMaxTextSize ? user_size
                                                               : H264SeiReader::kMaxTextSize;
  // The search covers just the capped range, so a NUL beyond byte 999 has no effect and a text
  // without one has `copy` bytes.
  const void* nul = std::memchr(user, 0, copy);
  const size_t text_size = nul ? static_cast<const uint8_t*>(nul) - user : copy;
  texts->emplace_back(reinterpret_cast<const char*>(user), text_size);
}

bool StartsWithStartCode(const uint8_t* data, size_t size) {
  if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1)
    return true;
  return size >= 5 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
}

void ReadAnnexB(const uint8_t* data, size_t size, std::vector<std::string>* texts) {
  size_t i = 0;
  // Five bytes are left on every pass, so the reads up to data[i + 3] stay inside the frame.
  while (i + 5 <= size) {
    size_t code = 0;
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
      code = 3;
    else if (i + 4 <= size && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 &&
             data[i + 3] == 1)
      code = 4;
    if (code == 0) {
      ++i;
      continue;
    }
    const size_t header = i + code;
    // The header and at least one byte after it.
    if (header + 1 >= size)
      break;
    if (IsSeiHeader(data[header]))
      ReadMessage(data + header + 1, size - header - 1, texts);
    // Resumes right after the header byte, not after the payload, so the walk finds the next unit
    // by its start code alone.
    i = header + 1;
  }
}

void ReadLengthPrefixed(const uint8_t* data, size_t size, std::vector<std::string>* texts) {
  size_t pos = 0;
  while (size - pos >= 6) {
    // Widening before the shift matters: a byte of 0x80 or more shifted by 24 would overflow a
    // plain int.
    const size_t length = (size_t{data[pos]} << 24) | (size_t{data[pos + 1]} << 16) |
                          (size_t{data[pos + 2]} << 8) | size_t{data[pos + 3]};
    const size_t header = pos + kLengthPrefixSize;
    if (IsSeiHeader(data[header])) {
      const size_t left = size - header - 1;
      ReadMessage(data + header + 1, length < left ? length : left, texts);
    }
    // A length past the end ends the walk (and cannot overflow the position).
    if (length > size - header)
      break;
    // Even a length of 0 moves on by the four prefix bytes, so the loop always ends.
    pos = header + length;
  }
}

}  // namespace

std::vector<std::string> H264SeiReader::ReadTexts(const uint8_t* data, size_t size) {
  std::vector<std::string> texts;
  if (data == nullptr || size == 0)
    return texts;
  if (StartsWithStartCode(data, size))
    ReadAnnexB(data, size, &texts);
  else
    ReadLengthPrefixed(data, size, &texts);
  return texts;
}

bool H264SeiReader::IsValidUtf8Text(const std::string& text) {
  const size_t end = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
  size_t i = 0;
  while (i < end) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    size_t follow;
    if (b <= 0x7F)
      follow = 0;
    else if (b >= 0xC2 && b <= 0xDF)
      follow = 1;
    else if (b >= 0xE0 && b <= 0xEF)
      follow = 2;
    else if (b >= 0xF0 && b <= 0xF4)
      follow = 3;
    else
      return false;
    // A sequence cut off by the end fails here, which keeps text[i + k] below in range: a final C3
    // needs one more byte and has none.
    if (follow > end - i - 1)
      return false;
    for (size_t k = 1; k <= follow; ++k) {
      const uint8_t c = static_cast<uint8_t>(text[i + k]);
      if (c < 0x80 || c > 0xBF)
        return false;
    }
    i += follow + 1;
  }
  return true;
}

}  // namespace webrtc
