#ifndef PC_MEDIA_STREAM_H_
#define PC_MEDIA_STREAM_H_

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/media_stream_interface.h"

namespace webrtc {

// A track as the platform keeps it: an id, a kind and a switch. The media
// engine attaches sources and sinks.
template <class Base>
class MediaTrack : public Base {
 public:
  std::string id() const override { return id_; }
  bool enabled() const override { return enabled_; }
  bool set_enabled(bool enable) override {
    // Told under the lock, so an observer that was removed is never told
    // afterwards; observers only read the track back.
    std::lock_guard<std::mutex> lock(observers_mu_);
    if (enabled_.exchange(enable) == enable) return true;
    for (TrackEnableObserver* observer : observers_) observer->OnTrackEnableChanged(this);
    return true;
  }
  void AddEnableObserver(TrackEnableObserver* observer) override {
    std::lock_guard<std::mutex> lock(observers_mu_);
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
      observers_.push_back(observer);
    }
  }
  void RemoveEnableObserver(TrackEnableObserver* observer) override {
    std::lock_guard<std::mutex> lock(observers_mu_);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  }
  MediaStreamTrackInterface::TrackState state() const override { return state_; }
  void set_ended() { state_ = MediaStreamTrackInterface::kEnded; }

 protected:
  explicit MediaTrack(const std::string& id) : id_(id) {}

 private:
  const std::string id_;
  std::mutex observers_mu_;
  std::vector<TrackEnableObserver*> observers_;
  std::atomic<bool> enabled_{true};
  std::atomic<MediaStreamTrackInterface::TrackState> state_{MediaStreamTrackInterface::kLive};
};

class AudioTrack : public MediaTrack<AudioTrackInterface> {
 public:
  AudioTrack(const std::string& id, AudioSourceInterface* source)
      : MediaTrack<AudioTrackInterface>(id), source_(source) {}
  std::string kind() const override { return kAudioKind; }
  AudioSourceInterface* GetSource() const override { return source_.get(); }

 private:
  rtc::scoped_refptr<AudioSourceInterface> source_;
};

class VideoTrack : public MediaTrack<VideoTrackInterface> {
 public:
  VideoTrack(const std::string& id, VideoTrackSourceInterface* source)
      : MediaTrack<VideoTrackInterface>(id), source_(source) {}
  std::string kind() const override { return kVideoKind; }
  VideoTrackSourceInterface* GetSource() const override { return source_.get(); }

  // Switching the track tells each of its sinks' wants again, under the
  // sinks' lock so that a sink being added meanwhile gets the new flag.
  bool set_enabled(bool enable) override;
  void AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>* sink,
                       const rtc::VideoSinkWants& wants) override;
  void RemoveSink(rtc::VideoSinkInterface<VideoFrame>* sink) override;

 private:
  rtc::VideoSinkWants Adjusted(const rtc::VideoSinkWants& wants) const;

  rtc::scoped_refptr<VideoTrackSourceInterface> source_;
  std::mutex sinks_mu_;
  std::vector<std::pair<rtc::VideoSinkInterface<VideoFrame>*, rtc::VideoSinkWants>> sinks_;
};

class MediaStream : public MediaStreamInterface {
 public:
  explicit MediaStream(const std::string& id) : id_(id) {}
  std::string id() const override { return id_; }
  AudioTrackVector GetAudioTracks() override;
  VideoTrackVector GetVideoTracks() override;
  rtc::scoped_refptr<AudioTrackInterface> FindAudioTrack(const std::string& id) override;
  rtc::scoped_refptr<VideoTrackInterface> FindVideoTrack(const std::string& id) override;
  bool AddTrack(AudioTrackInterface* track) override;
  bool AddTrack(VideoTrackInterface* track) override;
  bool RemoveTrack(AudioTrackInterface* track) override;
  bool RemoveTrack(VideoTrackInterface* track) override;

 private:
  const std::string id_;
  std::mutex mu_;
  AudioTrackVector audio_;
  VideoTrackVector video_;
};

// Makes the objects above, reference counted.
rtc::scoped_refptr<MediaStreamInterface> CreateMediaStream(const std::string& id);
rtc::scoped_refptr<AudioTrackInterface> CreateAudioTrack(const std::string& id,
                                                         AudioSourceInterface* source);
rtc::scoped_refptr<VideoTrackInterface> CreateVideoTrack(const std::string& id,
                                                         VideoTrackSourceInterface* source);

}  // namespace webrtc

#endif  // PC_MEDIA_STREAM_H_
