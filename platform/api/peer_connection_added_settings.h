#ifndef API_PEER_CONNECTION_ADDED_SETTINGS_H_
#define API_PEER_CONNECTION_ADDED_SETTINGS_H_

#include <optional>
#include <vector>

#include "api/audio/audio_mixer.h"
#include "api/media_frame_observers.h"

namespace webrtc {

// What the engine asks of a peer connection's media beyond the usual
// operations. The connection keeps the values (on the worker thread) so
// that streams made later get them too, and hands each call to its media
// target when it has one.
struct PeerConnectionAddedSettings {
  int video_encoder_rotation = 0;
  int video_encoder_mirror = 0;
  FirstMediaFrameObserver* first_media_frame_observer = nullptr;  // not owned
  StreamStatisticsObserver* statistics_observer = nullptr;       // not owned
  SeiObserver* sei_observer = nullptr;                           // not owned
  bool user_enable_svc = false;
  bool stream_role = false;  // true: screen
  std::optional<int> remote_expect_bitrate;
  std::optional<int> publisher_rtt;
  std::optional<int> publisher_loss;
  // The last EnableVideoEncoder call.
  std::optional<bool> video_encoder_enabled;
  int video_encoder_value = 0;
  int keyframe_requests = 0;
  CustomEncodedDataDependencies custom_encoded_data;
  std::vector<AudioMixer::Source*> audio_player_sources;  // not owned
};

// The media side of a connection (its Call) as these operations reach it;
// each applies the value to its live streams. Called on the worker thread.
class PeerConnectionAddedTarget {
 public:
  virtual ~PeerConnectionAddedTarget() = default;
  // True when at least one video stream took the message.
  virtual bool SendSEIMsg(const char* msg, int repeat_count) = 0;
  virtual void SetVideoEncoderMirror(int mirror) = 0;
  virtual void SetVideoEncoderRotation(int rotation) = 0;
  virtual void SetSeiObserver(SeiObserver* observer) = 0;
  virtual void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) = 0;
  virtual void RequestKeyframe() = 0;
  virtual void SetStatisticsObserver(StreamStatisticsObserver* observer) = 0;
  virtual void UpdateRemoteExpectBitrate(int bitrate) = 0;
  virtual void UpdatePublisherQos(int rtt, int loss) = 0;
  virtual void EnableVideoEncoder(bool enable, int value) = 0;
  virtual void SetStreamRole(bool role) = 0;
  virtual void SetUserEnableSvc(bool enable) = 0;
  virtual void SetCustomEncodedDataDependencies(const CustomEncodedDataDependencies& deps) = 0;
  virtual void AddAudioPlayerSource(AudioMixer::Source* source) = 0;
  virtual void RemoveAudioPlayerSource(AudioMixer::Source* source) = 0;
};

// SEI text is sent at most this many times per call.
constexpr int kMaxSeiRepeatCount = 30;

}  // namespace webrtc

#endif  // API_PEER_CONNECTION_ADDED_SETTINGS_H_
