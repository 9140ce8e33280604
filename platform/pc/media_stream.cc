#include "pc/media_stream.h"

#include <algorithm>

#include "rtc_base/ref_counted_object.h"

namespace webrtc {

const char MediaStreamTrackInterface::kAudioKind[] = "audio";
const char MediaStreamTrackInterface::kVideoKind[] = "video";

namespace {

template <class V, class T>
bool AddTo(V* v, T* track) {
  if (!track) return false;
  for (auto& t : *v) {
    if (t->id() == track->id()) return false;
  }
  v->emplace_back(track);
  return true;
}

template <class V, class T>
bool RemoveFrom(V* v, T* track) {
  auto it = std::find_if(v->begin(), v->end(), [track](const auto& t) { return t.get() == track; });
  if (it == v->end()) return false;
  v->erase(it);
  return true;
}

template <class V>
typename V::value_type FindIn(const V& v, const std::string& id) {
  for (const auto& t : v) {
    if (t->id() == id) return t;
  }
  return nullptr;
}

}  // namespace

AudioTrackVector MediaStream::GetAudioTracks() {
  std::lock_guard<std::mutex> lock(mu_);
  return audio_;
}

VideoTrackVector MediaStream::GetVideoTracks() {
  std::lock_guard<std::mutex> lock(mu_);
  return video_;
}

rtc::scoped_refptr<AudioTrackInterface> MediaStream::FindAudioTrack(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  return FindIn(audio_, id);
}

rtc::scoped_refptr<VideoTrackInterface> MediaStream::FindVideoTrack(const std::string& id) {
  std::lock_guard<std::mutex> lock(mu_);
  return FindIn(video_, id);
}

bool MediaStream::AddTrack(AudioTrackInterface* track) {
  std::lock_guard<std::mutex> lock(mu_);
  return AddTo(&audio_, track);
}

bool MediaStream::AddTrack(VideoTrackInterface* track) {
  std::lock_guard<std::mutex> lock(mu_);
  return AddTo(&video_, track);
}

bool MediaStream::RemoveTrack(AudioTrackInterface* track) {
  std::lock_guard<std::mutex> lock(mu_);
  return RemoveFrom(&audio_, track);
}

bool MediaStream::RemoveTrack(VideoTrackInterface* track) {
  std::lock_guard<std::mutex> lock(mu_);
  return RemoveFrom(&video_, track);
}

rtc::scoped_refptr<MediaStreamInterface> CreateMediaStream(const std::string& id) {
  return rtc::scoped_refptr<MediaStreamInterface>(new rtc::RefCountedObject<MediaStream>(id));
}

rtc::scoped_refptr<AudioTrackInterface> CreateAudioTrack(const std::string& id,
                                                         AudioSourceInterface* source) {
  return rtc::scoped_refptr<AudioTrackInterface>(
      new rtc::RefCountedObject<AudioTrack>(id, source));
}

bool VideoTrack::set_enabled(bool enable) {
  std::lock_guard<std::mutex> lock(sinks_mu_);
  if (enabled() == enable) return true;
  MediaTrack<VideoTrackInterface>::set_enabled(enable);
  if (source_) {
    for (const auto& [sink, wants] : sinks_) source_->AddOrUpdateSink(sink, Adjusted(wants));
  }
  return true;
}

void VideoTrack::AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>* sink,
                                 const rtc::VideoSinkWants& wants) {
  std::lock_guard<std::mutex> lock(sinks_mu_);
  auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const auto& p) { return p.first == sink; });
  if (it == sinks_.end()) {
    sinks_.emplace_back(sink, wants);
  } else {
    it->second = wants;
  }
  if (source_) source_->AddOrUpdateSink(sink, Adjusted(wants));
}

void VideoTrack::RemoveSink(rtc::VideoSinkInterface<VideoFrame>* sink) {
  std::lock_guard<std::mutex> lock(sinks_mu_);
  sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(),
                              [&](const auto& p) { return p.first == sink; }),
               sinks_.end());
  if (source_) source_->RemoveSink(sink);
}

rtc::VideoSinkWants VideoTrack::Adjusted(const rtc::VideoSinkWants& wants) const {
  rtc::VideoSinkWants out = wants;
  out.black_frames = wants.black_frames || !enabled();
  return out;
}

rtc::scoped_refptr<VideoTrackInterface> CreateVideoTrack(const std::string& id,
                                                         VideoTrackSourceInterface* source) {
  return rtc::scoped_refptr<VideoTrackInterface>(
      new rtc::RefCountedObject<VideoTrack>(id, source));
}

}  // namespace webrtc
