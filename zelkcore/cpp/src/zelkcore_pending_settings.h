#ifndef ZELKCORE_PENDING_SETTINGS_H_
#define ZELKCORE_PENDING_SETTINGS_H_

#include <map>
#include <optional>
#include <string>

#include "api/scoped_refptr.h"
#include "api/video/video_track_source_interface.h"
#include "zelkcore.h"

namespace zelk {

// A camera preview started before any room: its source and the local
// render it shows in.
struct PendingPreview {
  rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source;
  ZELKCoreVideoSink* sink = nullptr;  // owned by the render manager
};

// What the application asked for while no room client existed; the next
// room client gets it once.
struct PendingRoomSettings {
  std::optional<PendingPreview> preview;
  std::optional<ZELKCoreVideoEncParam> video_enc_param;
  std::optional<bool> mute_all_remote_video;
  std::optional<bool> mute_all_remote_audio;
  // Keyed by user id, "_" and the internal stream type.
  std::map<std::string, bool> remote_video_mutes;
  std::map<std::string, bool> remote_audio_mutes;

  // After a room: nothing pending, and the camera's next room starts from
  // 640 x 360 at 15 fps and 400 kbit/s unless told otherwise.
  void ResetAfterRoom() {
    *this = PendingRoomSettings();
    video_enc_param = ZELKCoreVideoEncParam{0, 400, 640, 360, 15, 0};
  }
};

}  // namespace zelk

#endif  // ZELKCORE_PENDING_SETTINGS_H_
