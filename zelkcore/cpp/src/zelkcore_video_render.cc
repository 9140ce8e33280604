/*
 * Hands one user's video frames to the application and keeps the map of renders that receive them.
 * A source calls OnFrame on a render, which passes the frame to the view and then, when a callback
 * is set, converts it into a buffer of its own and reports it through record_. The manager finds
 * renders by the key of user and index and wires them to sources on the worker thread. Entries
 * leave the map through Erase, which takes a render off its source before freeing it. Callback
 * settings are kept per user, so they may come before the render.
 */
#include "zelkcore_video_render.h"

#include <limits>
#include <utility>

#include "common_video/libyuv/webrtc_libyuv.h"
#include "rtc_base/location.h"
#include "rtc_base/logging.h"

namespace zelk {
namespace {

// The application's pixel format codes; anything else gets no pixels.
webrtc::VideoType ToVideoType(int32_t pixel_format) {
  switch (pixel_format) {
    case 1:
      return webrtc::VideoType::kI420;
    // libyuv names these orders by the little-endian word, so kBGRA lies in memory as A, R, G, B
    // and kARGB as B, G, R, A.
    case 3:
      return webrtc::VideoType::kBGRA;
    case 5:
      return webrtc::VideoType::kARGB;
    default:
      return webrtc::VideoType::kUnknown;
  }
}

int32_t RotationIndex(webrtc::VideoRotation rotation) {
  switch (rotation) {
    case webrtc::kVideoRotation_90:
      return 1;
    case webrtc::kVideoRotation_180:
      return 2;
    case webrtc::kVideoRotation_270:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

// No two pairs share a key, even when a user id has underscores itself: the text after the last
// underscore is the index, so a_1 with index 0 gives a_1_0.
std::string MakeUserStreamKey(const std::string& user_id, int32_t index) {
  return user_id + "_" + std::to_string(index);
}

ZcoreVideoRender::ZcoreVideoRender(const std::string& user_id, int32_t stream_type,
                                   rtc::VideoSinkInterface<webrtc::VideoFrame>* view, bool local)
    : user_id_(user_id), stream_type_(stream_type), local_(local), view_(view) {
  ZLOG(LS_INFO) << "userId[" << user_id_ << "], isLocal[" << local_ << "]";
}

ZcoreVideoRender::~ZcoreVideoRender() {
  ZLOG(LS_INFO) << "render destroy. userId[" << user_id_ << "]";
}

// The lock makes this wait for a frame in progress, so once it returns the old view gets no more
// calls from this render. Null stops delivery to a view and leaves the callback running.
void ZcoreVideoRender::SetView(rtc::VideoSinkInterface<webrtc::VideoFrame>* view) {
  webrtc::MutexLock lock(&mutex_);
  view_ = view;
}

// The buffer is left alone; the next ConvertForCallback compares lengths and replaces it if the
// new format needs another size.
void ZcoreVideoRender::SetRenderCallback(const VideoRenderCallbackSetting& setting) {
  webrtc::MutexLock lock(&mutex_);
  callback_ = setting.callback;
  record_.pixelFormat = setting.pixel_format;
}

void ZcoreVideoRender::ClearBuffer() {
  webrtc::MutexLock lock(&mutex_);
  buffer_.reset();
  record_.data = nullptr;
  record_.length = 0;
  record_.width = 0;
  record_.height = 0;
}

void ZcoreVideoRender::OnFrame(const webrtc::VideoFrame& frame) {
  webrtc::MutexLock lock(&mutex_);
  if (view_) view_->OnFrame(frame);
  if (!callback_ || !ConvertForCallback(frame)) return;
  record_.rotation = RotationIndex(frame.rotation());
  record_.timestamp = frame.render_time_ms();
  callback_->OnRenderVideoFrame(user_id_.c_str(), stream_type_, record_);
}

bool ZcoreVideoRender::ConvertForCallback(const webrtc::VideoFrame& frame) {
  const uint32_t width = static_cast<uint32_t>(frame.width());
  const uint32_t height = static_cast<uint32_t>(frame.height());
  const webrtc::VideoType type = ToVideoType(record_.pixelFormat);
  if (type == webrtc::VideoType::kUnknown) {
    buffer_.reset();
    record_.data = nullptr;
    record_.length = 0;
    record_.width = width;
    record_.height = height;
    return true;
  }
  // The I420 size counts the chroma planes of odd sizes rounded up, as the
  // conversion writes them.
  const size_t length = webrtc::CalcBufferSize(type, frame.width(), frame.height());
  // The record holds the length in 32 bits, so a larger one is refused before the cast below could
  // cut it. On false the record stays as it was and OnFrame skips the callback.
  if (length == 0 || length > std::numeric_limits<uint32_t>::max()) return false;
  // A new size or a new pixel format needs a new buffer; otherwise it is
  // reused frame after frame.
  if (!buffer_ || record_.width != width || record_.height != height || record_.length != length) {
    // Width and height count besides the length: 640x360 and 360x640 both take 345600 bytes in
    // I420, yet the record must carry the new dimensions.
    buffer_.reset(new uint8_t[length]);
    record_.data = buffer_.get();
    record_.length = static_cast<uint32_t>(length);
    record_.width = width;
    record_.height = height;
  }
  record_.bufferType = 0;
  // Sample size 0 asks for tightly packed rows, which is what the length above counts.
  return webrtc::ConvertFromI420(frame, type, 0, buffer_.get()) == 0;
}

MirelVideoRenderMgr::MirelVideoRenderMgr(rtc::Thread* worker_thread)
    : worker_thread_(worker_thread) {}

MirelVideoRenderMgr::~MirelVideoRenderMgr() {
  ZLOG(LS_INFO) << "~MirelVideoRenderMgr";
  // Entries have to go through Erase while the worker thread object still exists; the map's own
  // destructor would free renders without taking them off their sources.
  Clear();
}

ZcoreVideoRender* MirelVideoRenderMgr::AddRender(const std::string& user_id, int32_t index,
                                                 int32_t stream_type,
                                                 rtc::VideoSinkInterface<webrtc::VideoFrame>* view,
                                                 bool local) {
  const std::string key = MakeUserStreamKey(user_id, index);
  auto it = renders_.find(key);
  if (it != renders_.end()) {
    // stream_type and local are ignored here; the render keeps those it was made with.
    it->second.render->SetView(view);
    return it->second.render.get();
  }
  Entry entry;
  entry.render = std::make_unique<ZcoreVideoRender>(user_id, stream_type, view, local);
  auto setting = callbacks_.find(user_id);
  if (setting != callbacks_.end()) entry.render->SetRenderCallback(setting->second);
  ZcoreVideoRender* render = entry.render.get();
  renders_.emplace(key, std::move(entry));
  return render;
}

ZcoreVideoRender* MirelVideoRenderMgr::GetRender(const std::string& user_id, int32_t index) const {
  auto it = renders_.find(MakeUserStreamKey(user_id, index));
  return it == renders_.end() ? nullptr : it->second.render.get();
}

void MirelVideoRenderMgr::RemoveRender(const std::string& user_id, int32_t index) {
  auto it = renders_.find(MakeUserStreamKey(user_id, index));
  if (it != renders_.end()) Erase(it);
}

void MirelVideoRenderMgr::RemoveAllRemoteRenders() {
  for (auto it = renders_.begin(); it != renders_.end();) {
    it = it->second.render->local() ? std::next(it) : Erase(it);
  }
}

void MirelVideoRenderMgr::SetRenderCallback(const std::string& user_id,
                                            const VideoRenderCallbackSetting& setting) {
  for (int32_t index : {0, 1}) {
    if (ZcoreVideoRender* render = GetRender(user_id, index)) render->SetRenderCallback(setting);
  }
  callbacks_[user_id] = setting;
}

void MirelVideoRenderMgr::Clear() {
  for (auto it = renders_.begin(); it != renders_.end();) it = Erase(it);
  callbacks_.clear();
}

bool MirelVideoRenderMgr::AttachSource(
    const std::string& user_id, int32_t index,
    const rtc::scoped_refptr<webrtc::VideoTrackSourceInterface>& source) {
  auto it = renders_.find(MakeUserStreamKey(user_id, index));
  if (it == renders_.end() || !source) return false;
  Entry& entry = it->second;
  ZcoreVideoRender* render = entry.render.get();
  // entry.source keeps its reference until after the worker step, so this raw pointer stays valid
  // inside the task.
  webrtc::VideoTrackSourceInterface* old_source = entry.source.get();
  OnWorker([&] {
    // Attaching the same source again removes nothing and just updates the sink.
    if (old_source && old_source != source.get()) old_source->RemoveSink(render);
    rtc::VideoSinkWants wants;
    wants.rotation_applied = true;
    source->AddOrUpdateSink(render, wants);
  });
  entry.source = source;
  return true;
}

void MirelVideoRenderMgr::DetachSource(const std::string& user_id, int32_t index) {
  auto it = renders_.find(MakeUserStreamKey(user_id, index));
  if (it == renders_.end() || !it->second.source) return;
  Entry& entry = it->second;
  OnWorker([&] { entry.source->RemoveSink(entry.render.get()); });
  entry.source = nullptr;
}

MirelVideoRenderMgr::EntryMap::iterator MirelVideoRenderMgr::Erase(EntryMap::iterator it) {
  Entry& entry = it->second;
  // Once RemoveSink returns the source delivers no more frames to the
  // render, so it can go.
  if (entry.source) {
    OnWorker([&] { entry.source->RemoveSink(entry.render.get()); });
    entry.source = nullptr;
  }
  entry.render->ClearBuffer();
  return renders_.erase(it);
}

// Returns only after the task has run, which lets callers capture locals by reference. With a null
// worker, or when already on the worker, the task runs inline.
void MirelVideoRenderMgr::OnWorker(const std::function<void()>& task) {
  // A worker that is already stopping cannot run it; the sources lock
  // their own sink lists, so it then runs here.
  if (worker_thread_ && !worker_thread_->IsCurrent() &&
      worker_thread_->BlockingCall(RTC_FROM_HERE, task)) {
    return;
  }
  task();
}

}  // namespace zelk
