#ifndef PC_PEER_CONNECTION_FACTORY_H_
#define PC_PEER_CONNECTION_FACTORY_H_

#include <memory>
#include <mutex>
#include <vector>

#include "api/peer_connection_interface.h"
#include "p2p/base/identity_stock.h"
#include "rtc_base/thread.h"

namespace webrtc {

// Makes peer connections on its three threads (given, or made and owned).
class PeerConnectionFactory : public PeerConnectionFactoryInterface {
 public:
  explicit PeerConnectionFactory(PeerConnectionFactoryDependencies deps);

  void SetOptions(const Options& options) override;
  rtc::scoped_refptr<MediaStreamInterface> CreateLocalMediaStream(
      const std::string& stream_id) override;
  rtc::scoped_refptr<AudioTrackInterface> CreateAudioTrack(const std::string& track_id,
                                                           AudioSourceInterface* source) override;
  rtc::scoped_refptr<VideoTrackInterface> CreateVideoTrack(
      const std::string& track_id, VideoTrackSourceInterface* source) override;
  rtc::scoped_refptr<PeerConnectionInterface> CreatePeerConnection(
      const PeerConnectionInterface::RTCConfiguration& configuration,
      std::unique_ptr<cricket::PortAllocator> allocator,
      std::unique_ptr<rtc::RTCCertificateGeneratorInterface> cert_generator,
      PeerConnectionObserver* observer) override;
  RTCErrorOr<rtc::scoped_refptr<PeerConnectionInterface>> CreatePeerConnectionOrError(
      const PeerConnectionInterface::RTCConfiguration& configuration,
      PeerConnectionDependencies dependencies) override;
  rtc::scoped_refptr<AudioSourceInterface> CreateAudioSource(
      const cricket::AudioOptions& options) override;
  bool StartAecDump(FILE* file, int64_t max_size_bytes) override;
  void StopAecDump() override;
  RtpCapabilities GetRtpSenderCapabilities(cricket::MediaType kind) const override;
  RtpCapabilities GetRtpReceiverCapabilities(cricket::MediaType kind) const override;
  void SetRotationSwitch(bool enable) override;
  bool GetRotationSwitch() override;
  void AddAudioPlayerSource(AudioMixer::Source* source) override;
  void RemoveAudioPlayerSource(AudioMixer::Source* source) override;
  // The player sources added and not removed, in order (the voice engine
  // mixes them once it exists).
  std::vector<AudioMixer::Source*> audio_player_sources() const;

  rtc::Thread* network_thread() const { return network_thread_; }
  rtc::Thread* worker_thread() const { return worker_thread_; }
  rtc::Thread* signaling_thread() const { return signaling_thread_; }
  // What the factory was given, for the peer connections and the media
  // side; each may be null.
  TaskQueueFactory* task_queue_factory() const { return task_queue_factory_.get(); }
  CallFactoryInterface* call_factory() const { return call_factory_.get(); }
  RtcEventLogFactoryInterface* event_log_factory() const { return event_log_factory_.get(); }
  cricket::MediaEngineInterface* media_engine() const { return media_engine_.get(); }
  const WebRtcKeyValueConfig* trials() const { return trials_.get(); }

 protected:
  ~PeerConnectionFactory() override;

 private:
  RtpCapabilities EngineCapabilities(cricket::MediaType kind, bool send) const;
  void ForwardAudioPlayerSource(AudioMixer::Source* source, bool add);

  std::unique_ptr<rtc::Thread> owned_network_;
  std::unique_ptr<rtc::Thread> owned_worker_;
  std::unique_ptr<rtc::Thread> owned_signaling_;
  rtc::Thread* network_thread_;
  rtc::Thread* worker_thread_;
  rtc::Thread* signaling_thread_;
  mutable std::mutex mu_;
  Options options_;
  int lossy_links_made_ = 0;  // under mu_
  // Declared so that the media engine goes first and the task queue
  // factory (which the engine may use) last.
  std::unique_ptr<WebRtcKeyValueConfig> trials_;
  std::unique_ptr<TaskQueueFactory> task_queue_factory_;
  std::unique_ptr<RtcEventLogFactoryInterface> event_log_factory_;
  std::unique_ptr<CallFactoryInterface> call_factory_;
  std::unique_ptr<cricket::MediaEngineInterface> media_engine_;
  // Engine additions (under mu_).
  bool rotation_switch_ = false;
  std::vector<AudioMixer::Source*> audio_player_sources_;
  // Each connection's certificate, made before the connection is asked for.
  rtc::IdentityStock identities_;
};

}  // namespace webrtc

#endif  // PC_PEER_CONNECTION_FACTORY_H_
