#ifndef API_MEDIA_STREAM_INTERFACE_H_
#define API_MEDIA_STREAM_INTERFACE_H_

#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "api/video/video_track_source_interface.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

class MediaStreamTrackInterface;

// Told when a track is switched on or off, on the thread that switched it.
class TrackEnableObserver {
 public:
  virtual void OnTrackEnableChanged(MediaStreamTrackInterface* track) = 0;

 protected:
  virtual ~TrackEnableObserver() = default;
};

class MediaStreamTrackInterface : public rtc::RefCountInterface {
 public:
  enum TrackState { kLive, kEnded };
  static const char kAudioKind[];  // "audio"
  static const char kVideoKind[];  // "video"

  virtual std::string kind() const = 0;
  virtual std::string id() const = 0;
  virtual bool enabled() const = 0;
  virtual bool set_enabled(bool enable) = 0;
  virtual TrackState state() const = 0;
  // Observers are not owned; one is removed before it goes. A track that
  // never changes need not keep them.
  virtual void AddEnableObserver(TrackEnableObserver* /*observer*/) {}
  virtual void RemoveEnableObserver(TrackEnableObserver* /*observer*/) {}

 protected:
  ~MediaStreamTrackInterface() override = default;
};

// An audio source; the media engine gives it its options and samples.
class AudioSourceInterface : public rtc::RefCountInterface {
 public:
  virtual bool remote() const = 0;

 protected:
  ~AudioSourceInterface() override = default;
};

class AudioTrackInterface : public MediaStreamTrackInterface {
 public:
  // Null for a remote track until the media engine gives it one.
  virtual AudioSourceInterface* GetSource() const = 0;

 protected:
  ~AudioTrackInterface() override = default;
};

// A video track is a source too: sinks added through the track get black
// frames (wants.black_frames) while it is disabled; sinks added to its
// source directly get the source's frames either way.
class VideoTrackInterface : public MediaStreamTrackInterface,
                            public rtc::VideoSourceInterface<VideoFrame> {
 public:
  virtual VideoTrackSourceInterface* GetSource() const = 0;

 protected:
  ~VideoTrackInterface() override = default;
};

using AudioTrackVector = std::vector<rtc::scoped_refptr<AudioTrackInterface>>;
using VideoTrackVector = std::vector<rtc::scoped_refptr<VideoTrackInterface>>;

class MediaStreamInterface : public rtc::RefCountInterface {
 public:
  virtual std::string id() const = 0;
  virtual AudioTrackVector GetAudioTracks() = 0;
  virtual VideoTrackVector GetVideoTracks() = 0;
  virtual rtc::scoped_refptr<AudioTrackInterface> FindAudioTrack(const std::string& id) = 0;
  virtual rtc::scoped_refptr<VideoTrackInterface> FindVideoTrack(const std::string& id) = 0;
  virtual bool AddTrack(AudioTrackInterface* track) = 0;
  virtual bool AddTrack(VideoTrackInterface* track) = 0;
  virtual bool RemoveTrack(AudioTrackInterface* track) = 0;
  virtual bool RemoveTrack(VideoTrackInterface* track) = 0;

 protected:
  ~MediaStreamInterface() override = default;
};

}  // namespace webrtc

#endif  // API_MEDIA_STREAM_INTERFACE_H_
