/*
 * Puts an SEI unit with the application's text in front of H.264 frames; text, repeat limit and
 * per-layer counts change under one lock, so a frame never pairs a new text with old counts.
 */
#include "video/sei_inserter.h"

#include <cstring>

#include "video/h264_sei_writer.h"

namespace webrtc {

bool SeiInserter::SetText(const char* text, int repeat) {
  if (text == nullptr || repeat < kMinRepeat || repeat > kMaxRepeat)
    return false;
  MutexLock lock(&lock_);
  // strncpy adds no terminator when the text fills the limit; the cleared buffer provides the one
  // strlen needs later.
  std::memset(text_, 0, sizeof(text_));
  std::strncpy(text_, text, H264SeiWriter::kMaxTextSize);
  repeat_ = repeat;
  for (auto& entry : carried_) entry.second = 0;
  return true;
}

std::optional<EncodedImage> SeiInserter::MaybeInsert(const EncodedImage& image,
                                                     VideoCodecType codec, int layer) {
  if (codec != kVideoCodecH264 || image.size() > kMaxFrameSize || image.data() == nullptr)
    return std::nullopt;
  MutexLock lock(&lock_);
  int& carried = carried_[layer];
  // With repeat 2, counts 0, 1 and 2 insert the text and 3 does not. A new layer starts at 0.
  if (repeat_ < carried)
    return std::nullopt;
  ++carried;
  const size_t text_size = std::strlen(text_);
  const size_t unit = H264SeiWriter::UnitSize(text_size);
  rtc::scoped_refptr<EncodedImageBuffer> buffer = EncodedImageBuffer::Create(unit + image.size());
  H264SeiWriter::Write(reinterpret_cast<const uint8_t*>(text_), text_size, buffer->data());
  std::memcpy(buffer->data() + unit, image.data(), image.size());
  // The copy keeps the image's other fields; only its data is replaced.
  EncodedImage out = image;
  out.SetEncodedData(buffer);
  return out;
}

}  // namespace webrtc
