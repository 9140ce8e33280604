#ifndef VIDEO_SEI_INSERTER_H_
#define VIDEO_SEI_INSERTER_H_

#include <cstdint>
#include <map>
#include <optional>

#include "api/video/encoded_image.h"
#include "api/video/video_codec_type.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// The application's SEI text of one send stream: each layer (simulcast
// index) puts the text in front of its next H.264 frames until it has
// carried it repeat + 1 times. Before any text is set, the first frame of
// each layer carries an empty one. Thread-safe.
class SeiInserter {
 public:
  static constexpr int kMinRepeat = 1;
  static constexpr int kMaxRepeat = 30;
  // Larger frames are sent without the text.
  static constexpr size_t kMaxFrameSize = 1024000;

  // Keeps a copy of at most 999 bytes of `text`; the caller keeps its own.
  // False, and nothing changes, for a null text or a repeat outside 1..30.
  bool SetText(const char* text, int repeat);

  // The frame with the SEI unit in front, or nullopt to send it unchanged.
  std::optional<EncodedImage> MaybeInsert(const EncodedImage& image, VideoCodecType codec,
                                          int layer);

 private:
  Mutex lock_;
  char text_[1000] = {};
  int repeat_ = 0;
  std::map<int, int> carried_;
};

}  // namespace webrtc

#endif  // VIDEO_SEI_INSERTER_H_
