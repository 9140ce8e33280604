/*
 * Creates the placeholder video source, with RefCountedObject supplying the reference counting
 * that scoped_refptr relies on.
 */
#include "sdk/zcore_webrtc/mrl_video_track_source.h"

#include "rtc_base/ref_counted_object.h"

namespace zelk {

rtc::scoped_refptr<MrlVideoTrackSource> MrlVideoTrackSource::Create() {
  return rtc::scoped_refptr<MrlVideoTrackSource>(new rtc::RefCountedObject<MrlVideoTrackSource>());
}

}  // namespace zelk
