/*
 * Supplies the picture sent while local video is muted and passes outgoing frames to a watermark
 * manager. SetMuteImage copies the ARGB pixels and rearms the rate gate; GetMuteImageFrame then
 * asks PassGate about the timestamp and, on a pass, converts and scales the picture, reusing the
 * result until the size or the image changes. The public methods share their state under one
 * mutex; PassGate takes no lock itself and relies on its caller holding it.
 */
#include "zcore_video_frame_preprocessor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "libyuv/convert.h"

namespace zelk {
namespace {

// The mute image's frame rate, whatever the application asks.
constexpr int32_t kMinMuteFps = 5;
constexpr int32_t kMaxMuteFps = 10;
constexpr int64_t kNanosPerSecond = 1000000000;

}  // namespace

bool IsValidMuteImage(const ZELKCoreImageBuffer& image) {
  if (!image.data || image.width <= 0 || image.height <= 0) return false;
  const int64_t bytes = static_cast<int64_t>(image.width) * image.height * 4;
  return bytes == image.length;
}

ZcoreVideoFramePreprocessor::ZcoreVideoFramePreprocessor() = default;
ZcoreVideoFramePreprocessor::~ZcoreVideoFramePreprocessor() = default;

void ZcoreVideoFramePreprocessor::ApplyWaterMark(bool sub_stream, bool is_preview,
                                                 webrtc::VideoFrame* frame) {
  webrtc::MutexLock lock(&mutex_);
  // The lock is held across the call, so once SetWaterMarkHolder returns, no call from here still
  // uses the former holder.
  if (holder_) holder_->ApplyWaterMark(sub_stream ? 1 : 0, is_preview, frame);
}

rtc::scoped_refptr<webrtc::I420BufferInterface> ZcoreVideoFramePreprocessor::GetMuteImageFrame(
    int width, int height, int64_t timestamp_ns, bool* has_image, bool* skip) {
  webrtc::MutexLock lock(&mutex_);
  if (image_.empty()) return nullptr;
  *has_image = true;
  // The gate runs before the conversion, so a dropped frame costs no pixel work. has_image is
  // already true, which tells the caller a skipped frame from a missing image.
  if (!PassGate(timestamp_ns)) {
    *skip = true;
    return nullptr;
  }
  if (width <= 0 || height <= 0) return nullptr;
  if (!cached_frame_ || cached_frame_->width() != width || cached_frame_->height() != height) {
    rtc::scoped_refptr<webrtc::I420Buffer> picture =
        webrtc::I420Buffer::Create(image_width_, image_height_);
    if (libyuv::ARGBToI420(image_.data(), image_width_ * 4, picture->MutableDataY(),
                           picture->StrideY(), picture->MutableDataU(), picture->StrideU(),
                           picture->MutableDataV(), picture->StrideV(), image_width_,
                           image_height_) != 0) {
      return nullptr;
    }
    if (image_width_ == width && image_height_ == height) {
      cached_frame_ = picture;
    } else {
      cached_frame_ = webrtc::I420Buffer::Create(width, height);
      cached_frame_->ScaleFrom(*picture);
    }
  }
  return cached_frame_;
}

bool ZcoreVideoFramePreprocessor::PassGate(int64_t t) {
  if (fps_ < 1) return false;
  const int64_t interval = kNanosPerSecond / fps_;
  // At 10 fps the interval is 100 ms: a first frame at 0 sets the next slot to 50, so 33 is
  // dropped and 67 passes, moving the slot to 150. A timestamp two intervals or more from the
  // slot, in either direction, restarts the gate.
  if (gate_started_ && std::llabs(gate_next_ns_ - t) < 2 * interval) {
    if (t < gate_next_ns_) return false;
    // Stepping from the slot and not from t keeps late frames from lowering the average rate.
    gate_next_ns_ += interval;
    return true;
  }
  // First frame, or the camera paused: start over half an interval ahead.
  gate_started_ = true;
  gate_next_ns_ = t + interval / 2;
  return true;
}

bool ZcoreVideoFramePreprocessor::SetMuteImage(const ZELKCoreImageBuffer* image, int32_t fps) {
  webrtc::MutexLock lock(&mutex_);
  if (!image) {
    image_.clear();
    image_.shrink_to_fit();
    cached_frame_ = nullptr;
    return true;
  }
  if (!IsValidMuteImage(*image)) return false;
  image_.assign(image->data, image->data + image->length);
  image_width_ = image->width;
  image_height_ = image->height;
  fps_ = std::clamp(fps, kMinMuteFps, kMaxMuteFps);
  gate_started_ = false;
  cached_frame_ = nullptr;
  return true;
}

void ZcoreVideoFramePreprocessor::SetWaterMarkHolder(WaterMarkManager* holder) {
  webrtc::MutexLock lock(&mutex_);
  holder_ = holder;
}

void ZcoreVideoFramePreprocessor::Reset() {
  webrtc::MutexLock lock(&mutex_);
  image_.clear();
  image_.shrink_to_fit();
  cached_frame_ = nullptr;
}

}  // namespace zelk
