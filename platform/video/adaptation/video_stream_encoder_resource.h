#ifndef VIDEO_ADAPTATION_VIDEO_STREAM_ENCODER_RESOURCE_H_
#define VIDEO_ADAPTATION_VIDEO_STREAM_ENCODER_RESOURCE_H_

#include <string>

#include "api/adaptation/resource.h"
#include "api/scoped_refptr.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// A resource of the video stream encoder: measured and reported on the
// encoder queue.
class VideoStreamEncoderResource : public Resource {
 public:
  std::string Name() const override { return name_; }
  void SetResourceListener(ResourceListener* listener) override;

 protected:
  explicit VideoStreamEncoderResource(std::string name) : name_(std::move(name)) {}
  ~VideoStreamEncoderResource() override = default;

  void OnResourceUsageStateMeasured(ResourceUsageState usage_state);

 private:
  const std::string name_;
  Mutex mutex_;
  ResourceListener* listener_ = nullptr;
};

}  // namespace webrtc

#endif  // VIDEO_ADAPTATION_VIDEO_STREAM_ENCODER_RESOURCE_H_
