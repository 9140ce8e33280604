#ifndef VIDEO_TEST_LOAD_SCRIPTED_ENCODER_FACTORY_H_
#define VIDEO_TEST_LOAD_SCRIPTED_ENCODER_FACTORY_H_

// Real encoders under a CPU load the test scripts: every encoded picture
// reports as its encode time the script's milliseconds per 640x360 picture
// scaled by the pixels of all layers encoding at the time (those that
// encoded within the last second; 320x180 costs a quarter), as one CPU
// carries them all. The overuse detector then sees a load that smaller
// pictures and fewer layers relieve. The pictures themselves are the real
// encoder's, decodable on the far side. For tests and benchmarks on the
// fake clock.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "api/video_codecs/video_encoder.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "rtc_base/synchronization/mutex.h"
#include "video/test/forwarding_encoder.h"

namespace webrtc {
namespace test {

class EncodeLoad {
 public:
  // Encode time of one 640x360 picture; 0 reports none (the stream
  // encoder then measures the real time, which the fake clock makes 0).
  std::atomic<int> ms_per_640x360{0};
  // The QP every picture reports; -1 keeps the encoder's own.
  std::atomic<int> qp{-1};

  // An encoder of `pixels` pictures encoded one at `now_ms`.
  void Encoded(const void* encoder, int64_t pixels, int64_t now_ms) {
    MutexLock lock(&mutex_);
    active_[encoder] = {now_ms, pixels};
  }
  void Gone(const void* encoder) {
    MutexLock lock(&mutex_);
    active_.erase(encoder);
  }
  // The scripted encode time of all layers active at `now_ms`.
  int64_t EncodeMs(int64_t now_ms) {
    MutexLock lock(&mutex_);
    int64_t pixels = 0;
    for (const auto& [encoder, entry] : active_)
      if (now_ms - entry.first <= 1000) pixels += entry.second;
    return ms_per_640x360 * pixels / (640 * 360);
  }

 private:
  Mutex mutex_;
  std::map<const void*, std::pair<int64_t, int64_t>> active_;
};

class LoadScriptedEncoder : public ForwardingEncoder, public EncodedImageCallback {
 public:
  LoadScriptedEncoder(std::unique_ptr<VideoEncoder> inner, EncodeLoad* load)
      : ForwardingEncoder(std::move(inner)), load_(load) {}
  ~LoadScriptedEncoder() override { load_->Gone(this); }

  void SetFecControllerOverride(FecControllerOverride* o) override {
    inner()->SetFecControllerOverride(o);
  }
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override {
    callback_ = callback;
    return ForwardingEncoder::RegisterEncodeCompleteCallback(this);
  }
  int32_t Release() override {
    load_->Gone(this);
    return ForwardingEncoder::Release();
  }
  int32_t Encode(const VideoFrame& frame, const std::vector<VideoFrameType>* types) override {
    encode_start_ms_ = frame.timestamp_us() / 1000;
    return ForwardingEncoder::Encode(frame, types);
  }
  void OnPacketLossRateUpdate(float rate) override { inner()->OnPacketLossRateUpdate(rate); }
  void OnRttUpdate(int64_t rtt_ms) override { inner()->OnRttUpdate(rtt_ms); }
  void OnLossNotification(const LossNotification& n) override { inner()->OnLossNotification(n); }
  void SetUsageState(int usage_state) override { inner()->SetUsageState(usage_state); }

  Result OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo* info) override {
    if (callback_ == nullptr) return Result(Result::ERROR_SEND_FAILED);
    load_->Encoded(this, int64_t{image._encodedWidth} * image._encodedHeight, encode_start_ms_);
    if (load_->ms_per_640x360 <= 0 && load_->qp < 0) return callback_->OnEncodedImage(image, info);
    EncodedImage timed = image;
    if (load_->qp >= 0) timed.qp_ = load_->qp;
    if (load_->ms_per_640x360 <= 0) return callback_->OnEncodedImage(timed, info);
    timed.timing_.flags = 0;
    timed.timing_.encode_start_ms = encode_start_ms_;
    timed.timing_.encode_finish_ms = encode_start_ms_ + load_->EncodeMs(encode_start_ms_);
    return callback_->OnEncodedImage(timed, info);
  }
  void OnDroppedFrame(DropReason reason) override {
    if (callback_) callback_->OnDroppedFrame(reason);
  }

 private:
  EncodeLoad* const load_;
  EncodedImageCallback* callback_ = nullptr;
  int64_t encode_start_ms_ = 0;
};

// Wraps every encoder `inner` makes. Neither is owned.
class LoadScriptedEncoderFactory : public VideoEncoderFactory {
 public:
  LoadScriptedEncoderFactory(VideoEncoderFactory* inner, EncodeLoad* load)
      : inner_(inner), load_(load) {}
  std::vector<SdpVideoFormat> GetSupportedFormats() const override {
    return inner_->GetSupportedFormats();
  }
  CodecInfo QueryVideoEncoder(const SdpVideoFormat& format) const override {
    return inner_->QueryVideoEncoder(format);
  }
  std::unique_ptr<VideoEncoder> CreateVideoEncoder(const SdpVideoFormat& format) override {
    std::unique_ptr<VideoEncoder> encoder = inner_->CreateVideoEncoder(format);
    if (!encoder) return nullptr;
    return std::make_unique<LoadScriptedEncoder>(std::move(encoder), load_);
  }

 private:
  VideoEncoderFactory* const inner_;
  EncodeLoad* const load_;
};

}  // namespace test
}  // namespace webrtc

#endif  // VIDEO_TEST_LOAD_SCRIPTED_ENCODER_FACTORY_H_
