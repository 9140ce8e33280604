#ifndef ZELKCORE_VIDEO_RENDER_H_
#define ZELKCORE_VIDEO_RENDER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "api/scoped_refptr.h"
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "api/video/video_track_source_interface.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"
#include "zelkcore_callbacks.h"

namespace zelk {

// "user_index": the key of the engine's per-user, per-stream maps.
std::string MakeUserStreamKey(const std::string& user_id, int32_t index);

// What the application asked for: frames of one pixel format (1 I420,
// 3 BGRA, 5 ARGB) to its callback, or no callback.
struct VideoRenderCallbackSetting {
  int32_t pixel_format = 0;
  ZELKCoreVideoRenderCallback* callback = nullptr;  // not owned
};

// The sink of one user's stream: hands each frame to the application's view
// and, when asked, converts it for the application's callback. Frames come
// on the producing thread (capture or decoder); the setters run on the
// engine thread; one mutex covers both, and the view and the callback are
// called with it held.
class ZcoreVideoRender : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  ZcoreVideoRender(const std::string& user_id, int32_t stream_type,
                   rtc::VideoSinkInterface<webrtc::VideoFrame>* view, bool local);
  ~ZcoreVideoRender() override;

  void OnFrame(const webrtc::VideoFrame& frame) override;
  void OnDiscardedFrame() override {}
  // The local user's own video: the source's mute and watermark rules
  // treat it as a preview.
  bool IsPreview() override { return local_; }

  void SetView(rtc::VideoSinkInterface<webrtc::VideoFrame>* view);
  void SetRenderCallback(const VideoRenderCallbackSetting& setting);
  // Frees the conversion buffer; the next frame allocates again.
  void ClearBuffer();

  const std::string& user_id() const { return user_id_; }
  bool local() const { return local_; }

 private:
  // False when the frame could not be converted and is not delivered.
  bool ConvertForCallback(const webrtc::VideoFrame& frame);

  const std::string user_id_;
  const int32_t stream_type_;
  const bool local_;

  webrtc::Mutex mutex_;
  rtc::VideoSinkInterface<webrtc::VideoFrame>* view_ = nullptr;
  ZELKCoreVideoRenderCallback* callback_ = nullptr;
  std::unique_ptr<uint8_t[]> buffer_;
  ZELKCoreVideoFrame record_;
};

// The engine's renders by user and stream, and the callback settings by
// user. Runs on the engine thread only. A render the manager attached to a
// source (a preview waiting for its room) is detached from it on the worker
// thread before the render is deleted, so no source is left holding a
// freed sink.
class MirelVideoRenderMgr {
 public:
  // `worker_thread` (not owned, may be null: then the caller's thread) is
  // where sources add and remove sinks.
  explicit MirelVideoRenderMgr(rtc::Thread* worker_thread = nullptr);
  ~MirelVideoRenderMgr();

  MirelVideoRenderMgr(const MirelVideoRenderMgr&) = delete;
  MirelVideoRenderMgr& operator=(const MirelVideoRenderMgr&) = delete;

  // Makes the render of (user, index) or, when it exists, only gives it the
  // new view. Index 0 is the camera stream, 1 the sub stream.
  ZcoreVideoRender* AddRender(const std::string& user_id, int32_t index, int32_t stream_type,
                              rtc::VideoSinkInterface<webrtc::VideoFrame>* view, bool local);
  ZcoreVideoRender* GetRender(const std::string& user_id, int32_t index) const;
  void RemoveRender(const std::string& user_id, int32_t index);
  void RemoveAllRemoteRenders();
  // Applies the setting to the user's renders and keeps it for renders made
  // later.
  void SetRenderCallback(const std::string& user_id, const VideoRenderCallbackSetting& setting);
  void Clear();

  // Wires the render of (user, index) to `source` (frames upright) in place
  // of the source it was attached to before, in one step on the worker
  // thread. False when there is no such render or no source.
  bool AttachSource(const std::string& user_id, int32_t index,
                    const rtc::scoped_refptr<webrtc::VideoTrackSourceInterface>& source);
  // Undoes AttachSource; nothing when the render has no source.
  void DetachSource(const std::string& user_id, int32_t index);

 private:
  struct Entry {
    std::unique_ptr<ZcoreVideoRender> render;
    rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source;
  };
  using EntryMap = std::map<std::string, Entry>;

  // Detaches, frees and erases; returns the next entry.
  EntryMap::iterator Erase(EntryMap::iterator it);
  void OnWorker(const std::function<void()>& task);

  rtc::Thread* const worker_thread_;
  EntryMap renders_;
  std::map<std::string, VideoRenderCallbackSetting> callbacks_;
};

}  // namespace zelk

#endif  // ZELKCORE_VIDEO_RENDER_H_
