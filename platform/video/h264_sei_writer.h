#ifndef VIDEO_H264_SEI_WRITER_H_
#define VIDEO_H264_SEI_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace webrtc {

// An H.264 SEI NAL unit (Annex B, four-byte start code) carrying `text` as
// one "user data unregistered" message (payload type 5):
//   00 00 00 01 | 06 | 05 | size (FF per 255, then the rest) |
//   16-byte identifier | text | [00] 80
// The 00 before the final 80 makes the NAL unit (header to end) an even
// number of bytes. The text holds no NUL, so no 00 00 can appear and no
// emulation prevention is needed.
class H264SeiWriter {
 public:
  static constexpr uint8_t kUuid[16] = {0x54, 0x80, 0x83, 0x97, 0xF0, 0x23, 0x47, 0x4B,
                                        0xB7, 0xF7, 0x4F, 0x32, 0xB5, 0x4E, 0x06, 0xAC};
  static constexpr size_t kMaxTextSize = 999;

  // Bytes of the unit for a text of `text_size` bytes, start code included.
  static size_t UnitSize(size_t text_size);
  // Writes the unit into `out`, which has exactly UnitSize() bytes.
  static void Write(const uint8_t* text, size_t text_size, uint8_t* out);
  static std::vector<uint8_t> Build(const std::string& text);
};

}  // namespace webrtc

#endif  // VIDEO_H264_SEI_WRITER_H_
