#include "api/video/video_track_source_proxy.h"

#include <type_traits>
#include <utility>

#include "rtc_base/checks.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {

rtc::scoped_refptr<VideoTrackSourceInterface> VideoTrackSourceProxy::Create(
    rtc::Thread* signaling_thread, rtc::Thread* worker_thread,
    rtc::scoped_refptr<VideoTrackSourceInterface> source) {
  return new rtc::RefCountedObject<VideoTrackSourceProxy>(signaling_thread, worker_thread,
                                                          std::move(source));
}

VideoTrackSourceProxy::VideoTrackSourceProxy(rtc::Thread* signaling_thread,
                                             rtc::Thread* worker_thread,
                                             rtc::scoped_refptr<VideoTrackSourceInterface> source)
    : signaling_thread_(signaling_thread), worker_thread_(worker_thread), source_(std::move(source)) {
  RTC_CHECK(signaling_thread_ && worker_thread_ && source_);
}

VideoTrackSourceProxy::~VideoTrackSourceProxy() = default;

template <typename F>
auto VideoTrackSourceProxy::OnThread(rtc::Thread* thread, F&& f) const {
  using R = std::invoke_result_t<F>;
  if (thread->IsCurrent()) return f();
  return thread->Invoke<R>(RTC_FROM_HERE, std::forward<F>(f));
}

VideoTrackSourceInterface::SourceState VideoTrackSourceProxy::state() const {
  return OnThread(signaling_thread_, [this] { return source_->state(); });
}

bool VideoTrackSourceProxy::remote() const {
  return OnThread(signaling_thread_, [this] { return source_->remote(); });
}

bool VideoTrackSourceProxy::is_screencast() const {
  return OnThread(worker_thread_, [this] { return source_->is_screencast(); });
}

void VideoTrackSourceProxy::AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>* sink,
                                            const rtc::VideoSinkWants& wants) {
  OnThread(worker_thread_, [&] { source_->AddOrUpdateSink(sink, wants); });
}

void VideoTrackSourceProxy::RemoveSink(rtc::VideoSinkInterface<VideoFrame>* sink) {
  OnThread(worker_thread_, [&] { source_->RemoveSink(sink); });
}

void VideoTrackSourceProxy::SetTargetFormat(int32_t width, int32_t height, int32_t fps,
                                            int32_t orientation_mode) {
  OnThread(worker_thread_,
           [&] { source_->SetTargetFormat(width, height, fps, orientation_mode); });
}

void VideoTrackSourceProxy::SetVideoProcessor(bool is_screen, VideoFramePreprocessor* processor) {
  OnThread(worker_thread_, [&] { source_->SetVideoProcessor(is_screen, processor); });
}

}  // namespace webrtc
