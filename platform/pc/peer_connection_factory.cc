/*
 * Builds peer connections on three threads (network, worker, signaling), starting its own for
 * whichever the caller left out. The constructor readies libsrtp2, then the threads, then the
 * media engine on the worker. CreatePeerConnection packs its arguments for
 * CreatePeerConnectionOrError, which reads the options under mu_, takes an identity from the stock
 * and constructs the connection on the signaling thread. The connection gets raw pointers to the
 * factory's engine and helper factories, so the factory has to stay alive as long as it does.
 */
#include "pc/peer_connection_factory.h"

#include "modules/rtp_rtcp/source/srtp_session.h"
#include "pc/media_stream.h"
#include "pc/peer_connection.h"
#include "pc/peer_connection_proxy.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "test/network/simulated_network.h"

namespace webrtc {

PeerConnectionFactory::PeerConnectionFactory(PeerConnectionFactoryDependencies deps)
    : network_thread_(deps.network_thread),
      worker_thread_(deps.worker_thread),
      signaling_thread_(deps.signaling_thread),
      trials_(std::move(deps.trials)),
      task_queue_factory_(std::move(deps.task_queue_factory)),
      event_log_factory_(std::move(deps.event_log_factory)),
      call_factory_(std::move(deps.call_factory)),
      media_engine_(std::move(deps.media_engine)) {
  // libsrtp2's first initialisation is slow (some builds load their ciphers
  // then); here it costs no connection's handshake on the network thread.
  if (!SrtpSession::InitLibrary()) RTC_LOG(LS_ERROR) << "libsrtp2 is unusable: SRTP will not key";
  // A thread passed in is only borrowed: its owned_ pointer stays null, so the destructor leaves
  // it running. The network thread alone gets a socket server, which its socket I/O needs.
  if (!network_thread_) {
    owned_network_ = rtc::Thread::CreateWithSocketServer();
    owned_network_->SetName("network_thread", nullptr);
    owned_network_->Start();
    network_thread_ = owned_network_.get();
  }
  if (!worker_thread_) {
    owned_worker_ = rtc::Thread::Create();
    owned_worker_->SetName("worker_thread", nullptr);
    owned_worker_->Start();
    worker_thread_ = owned_worker_.get();
  }
  if (!signaling_thread_) {
    owned_signaling_ = rtc::Thread::Create();
    owned_signaling_->SetName("signaling_thread", nullptr);
    owned_signaling_->Start();
    signaling_thread_ = owned_signaling_.get();
  }
  // Has to follow the thread setup, since worker_thread_ may have been null until just above. A
  // failed Init is logged and the engine is kept, so media_engine() still returns it.
  if (media_engine_) {
    worker_thread_->Invoke<void>(RTC_FROM_HERE, [this] {
      if (!media_engine_->Init()) RTC_LOG(LS_WARNING) << "The media engine did not initialise";
    });
  }
}

// The engine goes first because Invoke needs a worker that is still running. The remaining members
// are destroyed after this body, once the owned threads have stopped.
PeerConnectionFactory::~PeerConnectionFactory() {
  // The media engine lives on the worker thread.
  if (media_engine_) worker_thread_->Invoke<void>(RTC_FROM_HERE, [this] { media_engine_.reset(); });
  // Threads we own stop here, signaling first, network last.
  if (owned_signaling_) owned_signaling_->Stop();
  if (owned_worker_) owned_worker_->Stop();
  if (owned_network_) owned_network_->Stop();
}

// Options are read when a connection is created, so a change reaches later connections and not
// existing ones.
void PeerConnectionFactory::SetOptions(const Options& options) {
  std::lock_guard<std::mutex> lock(mu_);
  options_ = options;
}

rtc::scoped_refptr<MediaStreamInterface> PeerConnectionFactory::CreateLocalMediaStream(
    const std::string& stream_id) {
  return CreateMediaStream(stream_id);
}

rtc::scoped_refptr<AudioTrackInterface> PeerConnectionFactory::CreateAudioTrack(
    const std::string& track_id, AudioSourceInterface* source) {
  // The webrtc:: prefix picks the free function; without it the name would resolve to this same
  // method and recurse without end.
  return webrtc::CreateAudioTrack(track_id, source);
}

rtc::scoped_refptr<VideoTrackInterface> PeerConnectionFactory::CreateVideoTrack(
    const std::string& track_id, VideoTrackSourceInterface* source) {
  return webrtc::CreateVideoTrack(track_id, source);
}

// A failure comes back as null and its reason is dropped; callers who need the RTCError use
// CreatePeerConnectionOrError.
rtc::scoped_refptr<PeerConnectionInterface> PeerConnectionFactory::CreatePeerConnection(
    const PeerConnectionInterface::RTCConfiguration& configuration,
    std::unique_ptr<cricket::PortAllocator> allocator,
    std::unique_ptr<rtc::RTCCertificateGeneratorInterface> cert_generator,
    PeerConnectionObserver* observer) {
  PeerConnectionDependencies deps(observer);
  deps.allocator = std::move(allocator);
  deps.cert_generator = std::move(cert_generator);
  auto result = CreatePeerConnectionOrError(configuration, std::move(deps));
  return result.ok() ? result.MoveValue() : nullptr;
}

RTCErrorOr<rtc::scoped_refptr<PeerConnectionInterface>>
PeerConnectionFactory::CreatePeerConnectionOrError(
    const PeerConnectionInterface::RTCConfiguration& configuration,
    PeerConnectionDependencies dependencies) {
  // Checked before anything is consumed, so a refused call uses up neither an identity nor a lossy
  // link number.
  if (!dependencies.observer) {
    return RTCError(RTCErrorType::INVALID_PARAMETER, "A peer connection needs an observer");
  }
  cricket::NetworkAllowList allow;
  BuiltInNetworkBehaviorConfig link;
  uint64_t link_seed = 0;
  {
    // The lock covers only the reads of shared state. It is released before the Invoke below, so
    // the signaling thread is never waited on with mu_ held.
    std::lock_guard<std::mutex> lock(mu_);
    // The factory's list applies only when the caller brought no allocator; otherwise the
    // allocator's own list is used further down.
    if (!dependencies.allocator) allow.entries = options_.network_allow_list;
    link.loss_percent = options_.link_loss_percent_for_testing;
    if (link.loss_percent > 0) {
      // Each lossy connection gets its own repeatable seed, two apart: with a base of 10 the first
      // three get 10, 12 and 14. Loss-free connections do not advance the count.
      link_seed = options_.link_seed_for_testing + 2 * uint64_t(lossy_links_made_++);
    }
  }
  if (dependencies.allocator) allow = dependencies.allocator->allow_list();
  // Comes after the list is chosen, because assigning the allocator's list would overwrite the
  // flag.
  if (configuration.tcp_candidate_policy ==
      PeerConnectionInterface::kTcpCandidatePolicyDisabled) {
    allow.disable_tcp = true;
  }
  PeerConnectionObserver* observer = dependencies.observer;
  // Ours: we outlive the connections we make (their threads are ours too).
  PeerConnectionMediaDependencies media;
  media.media_engine = media_engine_.get();
  media.call_factory = call_factory_.get();
  media.task_queue_factory = task_queue_factory_.get();
  media.trials = trials_.get();
  std::shared_ptr<rtc::SSLIdentity> identity = identities_.Take();
  // Invoke blocks until the lambda returns, which is why it may capture these locals by reference
  // and move media and identity out of them.
  rtc::scoped_refptr<PeerConnectionInterface> pc =
      signaling_thread_->Invoke<rtc::scoped_refptr<PeerConnectionInterface>>(RTC_FROM_HERE, [&] {
        rtc::scoped_refptr<PeerConnection> made(new rtc::RefCountedObject<PeerConnection>(
            signaling_thread_, network_thread_, worker_thread_, configuration, allow, observer,
            std::move(media), std::move(identity)));
        // Inserted before the pointer leaves this lambda, so no caller can use the connection
        // without its simulated loss.
        if (link.loss_percent > 0) made->InsertLinkSimulator(link, link_seed);
        return rtc::scoped_refptr<PeerConnectionInterface>(made);
      });
  return rtc::scoped_refptr<PeerConnectionInterface>(
      new rtc::RefCountedObject<PeerConnectionProxy>(signaling_thread_, pc));
}

rtc::scoped_refptr<PeerConnectionFactoryInterface> CreateModularPeerConnectionFactory(
    PeerConnectionFactoryDependencies dependencies) {
  // The destructor is protected, so the factory lives in a RefCountedObject and ends with its last
  // reference.
  return rtc::scoped_refptr<PeerConnectionFactoryInterface>(
      new rtc::RefCountedObject<PeerConnectionFactory>(std::move(dependencies)));
}

}  // namespace webrtc
