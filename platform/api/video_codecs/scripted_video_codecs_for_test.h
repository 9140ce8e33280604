#ifndef API_VIDEO_CODECS_SCRIPTED_VIDEO_CODECS_FOR_TEST_H_
#define API_VIDEO_CODECS_SCRIPTED_VIDEO_CODECS_FOR_TEST_H_

#include <string>
#include <vector>

#include "api/video_codecs/video_decoder.h"
#include "api/video_codecs/video_encoder.h"

namespace webrtc {

// An encoder whose results are set by the test; it records what it was
// told, in order, into a shared journal.
class ScriptedEncoder : public VideoEncoder {
 public:
  ScriptedEncoder(std::string name, std::vector<std::string>* journal)
      : name_(std::move(name)), journal_(journal) {}
  int32_t InitEncode(const VideoCodec*, const Settings&) override {
    Note("init");
    ++init_count;
    return init_result;
  }
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback*) override {
    Note("callback");
    return 0;
  }
  int32_t Release() override {
    Note("release");
    return 0;
  }
  int32_t Encode(const VideoFrame&, const std::vector<VideoFrameType>*) override {
    Note("encode");
    ++encode_count;
    return encode_result;
  }
  void SetRates(const RateControlParameters&) override { Note("rates"); }
  void OnRttUpdate(int64_t) override { Note("rtt"); }
  void OnPacketLossRateUpdate(float) override { Note("loss"); }
  EncoderInfo GetEncoderInfo() const override {
    EncoderInfo info;
    info.implementation_name = name_;
    info.requested_resolution_alignment = alignment;
    return info;
  }

  int32_t init_result = 0;
  int32_t encode_result = 0;
  int alignment = 1;
  int init_count = 0;
  int encode_count = 0;

 private:
  void Note(const char* what) {
    if (journal_) journal_->push_back(name_ + ":" + what);
  }
  const std::string name_;
  std::vector<std::string>* const journal_;
};

class ScriptedDecoder : public VideoDecoder {
 public:
  explicit ScriptedDecoder(const char* name) : name_(name) {}
  int32_t InitDecode(const VideoCodec*, int32_t) override { return init_result; }
  int32_t Decode(const EncodedImage&, bool, int64_t) override {
    ++decode_count;
    return decode_result;
  }
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback*) override {
    ++callback_count;
    return 0;
  }
  int32_t Release() override {
    ++release_count;
    return 0;
  }
  const char* ImplementationName() const override { return name_; }

  int32_t init_result = 0;
  int32_t decode_result = 0;
  int decode_count = 0;
  int callback_count = 0;
  int release_count = 0;

 private:
  const char* name_;
};

}  // namespace webrtc

#endif  // API_VIDEO_CODECS_SCRIPTED_VIDEO_CODECS_FOR_TEST_H_
