#ifndef SDK_ZCORE_CUSTOM_MRL_CUSTOM_VIDEO_CAPTURE_MGR_H_
#define SDK_ZCORE_CUSTOM_MRL_CUSTOM_VIDEO_CAPTURE_MGR_H_

#include <cstdint>
#include <map>

#include "api/scoped_refptr.h"
#include "modules/video_capture/src/custom_video_capture.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/synchronization/mutex.h"

namespace zelk {

// One custom capture per stream type (0 main, 1 sub), and the routing of
// the application's frames to them. Add, remove and get run on the engine
// thread; frames arrive on the application's.
class MrlCustomVideoCaptureMgr : public rtc::RefCountInterface {
 public:
  void AddCustomVideoCapture(int32_t stream_type);
  void RemoveCustomVideoCapture(int32_t stream_type);
  rtc::scoped_refptr<CustomVideoCapture> GetCustomVideoCapture(int32_t stream_type);
  // Pixel format codes 1 I420, 3 BGRA, 6 NV21 (others I420); rotation codes
  // 1, 2, 3 for 90, 180, 270 degrees (others none). A stream type without a
  // capture drops the frame.
  void DeliverCustomVideoData(int32_t stream_type, const uint8_t* data, int32_t length,
                              int32_t width, int32_t height, int32_t pixel_format,
                              int32_t rotation, int64_t timestamp_ms);
  void Clear();

 protected:
  ~MrlCustomVideoCaptureMgr() override = default;

 private:
  webrtc::Mutex mutex_;
  std::map<int32_t, rtc::scoped_refptr<CustomVideoCapture>> captures_;
};

rtc::scoped_refptr<MrlCustomVideoCaptureMgr> CreateCustomVideoCaptureMgr();

}  // namespace zelk

#endif  // SDK_ZCORE_CUSTOM_MRL_CUSTOM_VIDEO_CAPTURE_MGR_H_
