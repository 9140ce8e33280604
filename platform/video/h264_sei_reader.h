#ifndef VIDEO_H264_SEI_READER_H_
#define VIDEO_H264_SEI_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace webrtc {

// Reads back the texts that H264SeiWriter puts in front of frames: every
// SEI NAL unit whose first message is "user data unregistered" (type 5,
// at least the 16-byte identifier, which is not compared) gives the user
// data up to its first NUL, at most 999 bytes. The frame is Annex B when
// it starts with a start code, else a sequence of 4-byte big-endian
// lengths each followed by a NAL unit. The bytes come from the network:
// every read is bounded by what is left, and a malformed unit is skipped.
class H264SeiReader {
 public:
  static constexpr size_t kMaxTextSize = 999;

  static std::vector<std::string> ReadTexts(const uint8_t* data, size_t size);

  // UTF-8 as the application layer accepts it: one- to four-byte forms
  // with their continuation bytes; C0, C1 and F5..FF never start one.
  static bool IsValidUtf8Text(const std::string& text);
};

}  // namespace webrtc

#endif  // VIDEO_H264_SEI_READER_H_
