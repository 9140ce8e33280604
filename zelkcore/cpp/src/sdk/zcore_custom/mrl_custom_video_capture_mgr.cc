/*
 * Maps each stream type to a capture and pushes the application's frames into it, after turning
 * integer format and rotation codes into a WebRTC video type and degrees. One mutex covers changes
 * to the map and the whole of a delivery. Captures are reference counted, so one taken through the
 * getter can outlive its map entry.
 */
#include "sdk/zcore_custom/mrl_custom_video_capture_mgr.h"

#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace {

webrtc::VideoType ToVideoType(int32_t code) {
  switch (code) {
    case 3:
      return webrtc::VideoType::kBGRA;
    case 6:
      return webrtc::VideoType::kNV21;
    default:
      return webrtc::VideoType::kI420;
  }
}

int32_t ToDegrees(int32_t code) {
  switch (code) {
    case 1:
      return 90;
    case 2:
      return 180;
    case 3:
      return 270;
    default:
      return 0;
  }
}

}  // namespace

rtc::scoped_refptr<MrlCustomVideoCaptureMgr> CreateCustomVideoCaptureMgr() {
  return new rtc::RefCountedObject<MrlCustomVideoCaptureMgr>();
}

void MrlCustomVideoCaptureMgr::AddCustomVideoCapture(int32_t stream_type) {
  webrtc::MutexLock lock(&mutex_);
  // Replacing the entry would cut off sinks already attached to the first capture.
  if (captures_.count(stream_type)) return;
  captures_[stream_type] = CustomVideoCapture::Create();
}

void MrlCustomVideoCaptureMgr::RemoveCustomVideoCapture(int32_t stream_type) {
  webrtc::MutexLock lock(&mutex_);
  // Drops only the map's reference; an absent type is no error.
  captures_.erase(stream_type);
}

rtc::scoped_refptr<CustomVideoCapture> MrlCustomVideoCaptureMgr::GetCustomVideoCapture(
    int32_t stream_type) {
  // Engine thread only, like add and remove, so the map is read unlocked.
  auto it = captures_.find(stream_type);
  return it == captures_.end() ? nullptr : it->second;
}

void MrlCustomVideoCaptureMgr::DeliverCustomVideoData(int32_t stream_type, const uint8_t* data,
                                                      int32_t length, int32_t width,
                                                      int32_t height, int32_t pixel_format,
                                                      int32_t rotation, int64_t timestamp_ms) {
  // Held for the whole delivery, so removal waits for a frame in flight.
  webrtc::MutexLock lock(&mutex_);
  auto it = captures_.find(stream_type);
  if (it == captures_.end()) return;
  // Sinks run inside this call with the non-recursive mutex held, so they must not add, remove,
  // clear or deliver here. The push result is not passed on.
  it->second->PushVideoData(data, length, width, height, ToVideoType(pixel_format),
                            ToDegrees(rotation), timestamp_ms);
}

void MrlCustomVideoCaptureMgr::Clear() {
  webrtc::MutexLock lock(&mutex_);
  captures_.clear();
}

}  // namespace zelk
