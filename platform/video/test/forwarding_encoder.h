#ifndef VIDEO_TEST_FORWARDING_ENCODER_H_
#define VIDEO_TEST_FORWARDING_ENCODER_H_

// An encoder for tests that passes the calls an encoder must answer to the
// one it wraps; a test encoder overrides only what it watches or changes.

#include <memory>
#include <utility>
#include <vector>

#include "api/video_codecs/video_encoder.h"

namespace webrtc {
namespace test {

class ForwardingEncoder : public VideoEncoder {
 public:
  explicit ForwardingEncoder(std::unique_ptr<VideoEncoder> inner) : inner_(std::move(inner)) {}
  int32_t InitEncode(const VideoCodec* codec, const Settings& settings) override {
    return inner_->InitEncode(codec, settings);
  }
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override {
    return inner_->RegisterEncodeCompleteCallback(callback);
  }
  int32_t Release() override { return inner_->Release(); }
  int32_t Encode(const VideoFrame& frame, const std::vector<VideoFrameType>* types) override {
    return inner_->Encode(frame, types);
  }
  void SetRates(const RateControlParameters& parameters) override { inner_->SetRates(parameters); }
  EncoderInfo GetEncoderInfo() const override { return inner_->GetEncoderInfo(); }

 protected:
  VideoEncoder* inner() const { return inner_.get(); }

 private:
  const std::unique_ptr<VideoEncoder> inner_;
};

}  // namespace test
}  // namespace webrtc

#endif  // VIDEO_TEST_FORWARDING_ENCODER_H_
