#ifndef VIDEO_TEST_STAND_IN_HARDWARE_ENCODER_FACTORY_H_
#define VIDEO_TEST_STAND_IN_HARDWARE_ENCODER_FACTORY_H_

// The test encoder factory of the fallback cases: x264 as the software main
// encoder and OpenH264 standing in for a hardware one, behind the hardware
// fallback wrapper. Both encode real pictures the far side can decode.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "api/video_codecs/video_encoder.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "api/video_codecs/video_encoder_hardware_fallback_wrapper.h"
#include "modules/video_coding/codecs/h264/h264_encoder_impl.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "system_wrappers/include/field_trial.h"
#include "video/test/forwarding_encoder.h"

namespace webrtc {
namespace test {

// x264 or OpenH264, as the selector picks by the trial at construction.
inline std::unique_ptr<VideoEncoder> MakeH264(bool x264) {
  const std::string previous = field_trial::GetFieldTrialString();
  field_trial::InitFieldTrialsFromString(x264 ? "Zelk-X264/Enabled/" : "");
  auto encoder = std::make_unique<H264EncoderImpl>(SdpVideoFormat("H264"));
  field_trial::InitFieldTrialsFromString(previous.c_str());
  return encoder;
}

// OpenH264 standing in for a hardware encoder: says it is hardware,
// counts its frames, and hands back to software (-13) when told.
struct StandInLog {
  std::atomic<int> hardware_frames{0};
  std::atomic<int> software_frames{0};
  std::atomic<bool> give_up{false};
};

class StandInHardware : public ForwardingEncoder {
 public:
  explicit StandInHardware(StandInLog* log) : ForwardingEncoder(MakeH264(false)), log_(log) {}
  int32_t Encode(const VideoFrame& f, const std::vector<VideoFrameType>* t) override {
    if (log_->give_up.exchange(false)) return WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE;
    ++log_->hardware_frames;
    return ForwardingEncoder::Encode(f, t);
  }
  EncoderInfo GetEncoderInfo() const override {
    EncoderInfo info = ForwardingEncoder::GetEncoderInfo();
    info.is_hardware_accelerated = true;
    return info;
  }

 private:
  StandInLog* const log_;
};

class CountingSoftware : public ForwardingEncoder {
 public:
  explicit CountingSoftware(StandInLog* log) : ForwardingEncoder(MakeH264(true)), log_(log) {}
  int32_t Encode(const VideoFrame& f, const std::vector<VideoFrameType>* t) override {
    ++log_->software_frames;
    return ForwardingEncoder::Encode(f, t);
  }

 private:
  StandInLog* const log_;
};

// x264 as the software main encoder, OpenH264 as the hardware one.
// Made on the test thread (the selector reads the trials when made); the
// stream encoder takes it once.
class FallbackFactory : public VideoEncoderFactory {
 public:
  explicit FallbackFactory(StandInLog* log)
      : encoder_(std::make_unique<VideoEncoderHardwareFallbackWrapper>(
            std::make_unique<CountingSoftware>(log), std::make_unique<StandInHardware>(log))) {}
  std::vector<SdpVideoFormat> GetSupportedFormats() const override {
    return {SdpVideoFormat("H264")};
  }
  std::unique_ptr<VideoEncoder> CreateVideoEncoder(const SdpVideoFormat&) override {
    return std::move(encoder_);
  }

 private:
  std::unique_ptr<VideoEncoder> encoder_;
};

}  // namespace test
}  // namespace webrtc

#endif  // VIDEO_TEST_STAND_IN_HARDWARE_ENCODER_FACTORY_H_
