/*
 * Passes measured usage states to the one registered listener. The pointer is copied under the
 * lock and called outside it, so a listener may change the registration from within the callback.
 */
#include "video/adaptation/video_stream_encoder_resource.h"

namespace webrtc {

void VideoStreamEncoderResource::SetResourceListener(ResourceListener* listener) {
  MutexLock lock(&mutex_);
  listener_ = listener;
}

void VideoStreamEncoderResource::OnResourceUsageStateMeasured(ResourceUsageState usage_state) {
  ResourceListener* listener;
  {
    MutexLock lock(&mutex_);
    listener = listener_;
  }
  if (listener)
    listener->OnResourceUsageStateMeasured(rtc::scoped_refptr<Resource>(this), usage_state);
}

}  // namespace webrtc
