#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_STREAM_INTERFACE_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_STREAM_INTERFACE_H_

#include <optional>
#include <string>

#include "rtc_base/ref_count.h"

namespace zelk {

// New values for a remote stream, as a notification or a sync announces
// them; an unset value is left as it is.
struct MrlRemoteStreamInfo {
  std::optional<bool> source_has_audio;
  std::optional<bool> source_has_video;
  std::optional<bool> source_audio_enable;
  std::optional<bool> source_video_enable;
  std::optional<int> simulcast;
  std::optional<int> stream_type;
  std::optional<int> stream_role;
  std::optional<int> stereo;
};

// What the room records and the room client need of a media stream. The
// stream itself (negotiation, media, reports) implements it.
class MrlStreamInterface : public rtc::RefCountInterface {
 public:
  virtual std::string GetStreamId() const = 0;
  // 0 camera, 1 screen, 2 file.
  virtual int GetStreamType() const = 0;
  virtual bool IsStopped() const = 0;
  virtual void Close() = 0;
  virtual void Destroy() = 0;
  // Remote streams only; a local stream ignores it.
  virtual void UpdateRemoteStreamInfo(const MrlRemoteStreamInfo& info) = 0;

 protected:
  ~MrlStreamInterface() override = default;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_STREAM_INTERFACE_H_
