#ifndef MODULES_VIDEO_CODING_CODECS_ENCODED_FRAME_COLLECTOR_FOR_TEST_H_
#define MODULES_VIDEO_CODING_CODECS_ENCODED_FRAME_COLLECTOR_FOR_TEST_H_

#include <vector>

#include "api/video/encoded_image.h"
#include "api/video/video_frame.h"
#include "api/video_codecs/video_decoder.h"
#include "api/video_codecs/video_encoder.h"

namespace webrtc {

// Keeps a private copy of every encoded frame (encoders reuse their
// buffers) with its codec-specific information.
class EncodedFrameCollector : public EncodedImageCallback {
 public:
  Result OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo* info) override {
    EncodedImage copy = image;
    copy.SetEncodedData(EncodedImageBuffer::Create(image.data(), image.size()));
    images.push_back(copy);
    infos.push_back(info ? *info : CodecSpecificInfo());
    return Result(Result::OK);
  }
  void OnDroppedFrame(DropReason) override { ++dropped; }

  std::vector<EncodedImage> images;
  std::vector<CodecSpecificInfo> infos;
  int dropped = 0;
};

class DecodedFrameCollector : public DecodedImageCallback {
 public:
  int32_t Decoded(VideoFrame& frame) override {
    frames.push_back(frame);
    return 0;
  }
  std::vector<VideoFrame> frames;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_ENCODED_FRAME_COLLECTOR_FOR_TEST_H_
