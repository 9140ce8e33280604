#ifndef PC_PEER_CONNECTION_FACTORY_H_
#define PC_PEER_CONNECTION_FACTORY_H_

#include <memory>
#include <mutex>

#include "api/peer_connection_interface.h"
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

  rtc::Thread* network_thread() const { return network_thread_; }
  rtc::Thread* worker_thread() const { return worker_thread_; }
  rtc::Thread* signaling_thread() const { return signaling_thread_; }

 protected:
  ~PeerConnectionFactory() override;

 private:
  std::unique_ptr<rtc::Thread> owned_network_;
  std::unique_ptr<rtc::Thread> owned_worker_;
  std::unique_ptr<rtc::Thread> owned_signaling_;
  rtc::Thread* network_thread_;
  rtc::Thread* worker_thread_;
  rtc::Thread* signaling_thread_;
  std::mutex mu_;
  Options options_;
};

}  // namespace webrtc

#endif  // PC_PEER_CONNECTION_FACTORY_H_
