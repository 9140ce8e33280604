#ifndef PC_TEST_MEDIA_PEER_PAIR_H_
#define PC_TEST_MEDIA_PEER_PAIR_H_

// Two peer connections on loopback with audio and video tracks, negotiated
// (caller offers, callee answers) and connected, for tests of media
// between two of our engines. The media engine and Call factory are the
// test's: the real ones (cricket::CreateMediaEngine, CreateCallFactory) for
// end-to-end media, recording fakes (fake_media_engine.h) for plumbing.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/media_stream.h"
#include "pc/peer_connection.h"
#include "pc/peer_connection_proxy.h"
#include "pc/peer_connection_test_util.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"

namespace webrtc {
namespace test {

// Polls `cond` every 5 ms of real time, at most `max_ms`: for what crosses
// real sockets and real media threads.
template <class Cond>
bool WaitUntil(Cond&& cond, int max_ms) {
  for (int waited = 0; waited <= max_ms; waited += 5) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

// Records tracks and streams the remote side brought.
class MediaPeerObserver : public RecordingObserver {
 public:
  void OnAddStream(rtc::scoped_refptr<MediaStreamInterface> s) override {
    std::lock_guard<std::mutex> lock(mu);
    streams.push_back(s);
  }
  void OnTrack(rtc::scoped_refptr<RtpTransceiverInterface> t) override {
    std::lock_guard<std::mutex> lock(mu);
    tracks.push_back(t);
  }
  // The remote track of `kind` ("audio" or "video"), or null.
  rtc::scoped_refptr<MediaStreamTrackInterface> RemoteTrack(const std::string& kind) {
    std::lock_guard<std::mutex> lock(mu);
    for (const auto& t : tracks) {
      rtc::scoped_refptr<MediaStreamTrackInterface> track = t->receiver()->track();
      if (track && track->kind() == kind) return track;
    }
    return nullptr;
  }
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams;
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> tracks;
};

class MediaPeerPair {
 public:
  struct Options {
    bool audio = true;
    bool video = true;
    // Not owned; outlive the pair. Both sides share them.
    cricket::MediaEngineInterface* media_engine = nullptr;
    // The callee's engine when it differs (initialised on the same worker).
    cricket::MediaEngineInterface* callee_media_engine = nullptr;
    CallFactoryInterface* call_factory = nullptr;
    TaskQueueFactory* task_queue_factory = nullptr;
    // The caller's and the callee's video sources (may be null).
    rtc::scoped_refptr<VideoTrackSourceInterface> caller_video_source;
    rtc::scoped_refptr<VideoTrackSourceInterface> callee_video_source;
    // Runs on the worker once the engines are initialised, before the peer
    // connections are made (engine settings they read at creation).
    std::function<void(cricket::MediaEngineInterface*)> after_engine_init;
    // Changes the caller's offer as the callee gets it (what a signalling
    // server in between would add).
    std::function<void(SessionDescriptionInterface*)> offer_to_callee;
  };

  explicit MediaPeerPair(const Options& options) : MediaPeerPair(options, nullptr) {}
  // With an engine the pair owns: initialised and destroyed on its worker
  // thread (cricket::CreateMediaEngine for real media).
  MediaPeerPair(Options options, std::unique_ptr<cricket::MediaEngineInterface> engine)
      : options_(WithEngine(std::move(options), engine.get())), engine_(std::move(engine)) {
    network_ = rtc::Thread::CreateWithSocketServer();
    network_->SetName("network_thread", nullptr);
    network_->Start();
    worker_ = rtc::Thread::Create();
    worker_->SetName("worker_thread", nullptr);
    worker_->Start();
    signaling_ = rtc::Thread::Create();
    signaling_->SetName("signaling_thread", nullptr);
    signaling_->Start();
    for (cricket::MediaEngineInterface* e : {options_.media_engine, options_.callee_media_engine}) {
      if (e) worker_->Invoke<void>(RTC_FROM_HERE, [this, e] {
        e->Init();
        if (options_.after_engine_init) options_.after_engine_init(e);
      });
    }
    caller_ = Make(&caller_observer_);
    callee_ = Make(&callee_observer_);
  }

  ~MediaPeerPair() {
    caller_proxy_ = nullptr;
    callee_proxy_ = nullptr;
    signaling_->Invoke<void>(RTC_FROM_HERE, [this] {
      caller_ = nullptr;
      callee_ = nullptr;
    });
    worker_->Invoke<void>(RTC_FROM_HERE, [this] { engine_.reset(); });
    signaling_->Stop();
    worker_->Stop();
    network_->Stop();
  }

  // Adds the tracks, negotiates and waits until both sides are connected.
  bool Connect(int max_ms = 10000) {
    if (!AddTracks(caller_proxy_.get(), options_.caller_video_source, "caller")) return false;
    auto offer = Create(caller_proxy_.get(), true);
    if (!offer || !SetLocal(caller_proxy_.get(), std::move(offer))) return false;
    std::unique_ptr<SessionDescriptionInterface> remote_offer =
        caller_proxy_->local_description()->Clone();
    if (options_.offer_to_callee) options_.offer_to_callee(remote_offer.get());
    if (!SetRemote(callee_proxy_.get(), std::move(remote_offer))) return false;
    if (!AddTracks(callee_proxy_.get(), options_.callee_video_source, "callee")) return false;
    auto answer = Create(callee_proxy_.get(), false);
    if (!answer || !SetLocal(callee_proxy_.get(), std::move(answer))) return false;
    if (!SetRemote(caller_proxy_.get(), callee_proxy_->local_description()->Clone())) return false;
    using State = PeerConnectionInterface::PeerConnectionState;
    return WaitUntil([this] {
      return caller_observer_.last_pc() == State::kConnected &&
             callee_observer_.last_pc() == State::kConnected;
    }, max_ms);
  }

  PeerConnection* caller() const { return caller_.get(); }
  PeerConnection* callee() const { return callee_.get(); }
  PeerConnectionInterface* caller_proxy() const { return caller_proxy_.get(); }
  PeerConnectionInterface* callee_proxy() const { return callee_proxy_.get(); }
  MediaPeerObserver& caller_observer() { return caller_observer_; }
  MediaPeerObserver& callee_observer() { return callee_observer_; }
  rtc::Thread* worker_thread() const { return worker_.get(); }
  rtc::Thread* network_thread() const { return network_.get(); }

  // The mid of the first transceiver of `type` on `pc` (the same on both
  // sides once negotiated), "" when none.
  static std::string MidOf(PeerConnectionInterface* pc, cricket::MediaType type) {
    for (const auto& t : pc->GetTransceivers()) {
      if (t->media_type() == type && t->mid()) return *t->mid();
    }
    return "";
  }
  // The local track the pair added for `type` on `pc`.
  static rtc::scoped_refptr<RtpSenderInterface> SenderOf(PeerConnectionInterface* pc,
                                                         cricket::MediaType type) {
    for (const auto& t : pc->GetTransceivers()) {
      if (t->media_type() == type) return t->sender();
    }
    return nullptr;
  }

 private:
  static Options WithEngine(Options o, cricket::MediaEngineInterface* engine) {
    if (engine) o.media_engine = engine;
    return o;
  }

  rtc::scoped_refptr<PeerConnection> Make(MediaPeerObserver* observer) {
    PeerConnectionMediaDependencies media;
    media.media_engine = observer == &callee_observer_ && options_.callee_media_engine
                             ? options_.callee_media_engine
                             : options_.media_engine;
    media.call_factory = options_.call_factory;
    media.task_queue_factory = options_.task_queue_factory;
    cricket::NetworkAllowList allow;
    allow.entries.push_back("127.0.0.1");
    rtc::scoped_refptr<PeerConnection> pc =
        signaling_->Invoke<rtc::scoped_refptr<PeerConnection>>(RTC_FROM_HERE, [&] {
          return rtc::scoped_refptr<PeerConnection>(new rtc::RefCountedObject<PeerConnection>(
              signaling_.get(), network_.get(), worker_.get(),
              PeerConnectionInterface::RTCConfiguration(), allow, observer, media));
        });
    rtc::scoped_refptr<PeerConnectionInterface> proxy(
        new rtc::RefCountedObject<PeerConnectionProxy>(
            signaling_.get(), rtc::scoped_refptr<PeerConnectionInterface>(pc.get())));
    (observer == &caller_observer_ ? caller_proxy_ : callee_proxy_) = proxy;
    return pc;
  }

  bool AddTracks(PeerConnectionInterface* pc, rtc::scoped_refptr<VideoTrackSourceInterface> video,
                 const std::string& who) {
    if (options_.audio &&
        !pc->AddTrack(CreateAudioTrack(who + "_audio", nullptr), {who + "_stream"}).ok()) {
      return false;
    }
    if (options_.video &&
        !pc->AddTrack(CreateVideoTrack(who + "_video", video.get()), {who + "_stream"}).ok()) {
      return false;
    }
    return true;
  }

  static std::unique_ptr<SessionDescriptionInterface> Create(PeerConnectionInterface* pc,
                                                             bool offer) {
    rtc::scoped_refptr<CreateObserver> o(new rtc::RefCountedObject<CreateObserver>());
    if (offer) {
      pc->CreateOffer(o.get(), PeerConnectionInterface::RTCOfferAnswerOptions());
    } else {
      pc->CreateAnswer(o.get(), PeerConnectionInterface::RTCOfferAnswerOptions());
    }
    if (!WaitUntil([&] { return o->done(); }, 5000)) return nullptr;
    return o->TakeDescription();
  }

  static bool SetLocal(PeerConnectionInterface* pc, std::unique_ptr<SessionDescriptionInterface> d) {
    rtc::scoped_refptr<SetObserver> o(new rtc::RefCountedObject<SetObserver>());
    pc->SetLocalDescription(o.get(), d.release());
    return WaitUntil([&] { return o->done(); }, 5000) && o->error().ok();
  }

  static bool SetRemote(PeerConnectionInterface* pc, std::unique_ptr<SessionDescriptionInterface> d) {
    rtc::scoped_refptr<SetObserver> o(new rtc::RefCountedObject<SetObserver>());
    pc->SetRemoteDescription(o.get(), d.release());
    return WaitUntil([&] { return o->done(); }, 5000) && o->error().ok();
  }

  const Options options_;
  std::unique_ptr<cricket::MediaEngineInterface> engine_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<rtc::Thread> signaling_;
  MediaPeerObserver caller_observer_;
  MediaPeerObserver callee_observer_;
  rtc::scoped_refptr<PeerConnection> caller_;
  rtc::scoped_refptr<PeerConnection> callee_;
  rtc::scoped_refptr<PeerConnectionInterface> caller_proxy_;
  rtc::scoped_refptr<PeerConnectionInterface> callee_proxy_;
};

}  // namespace test
}  // namespace webrtc

#endif  // PC_TEST_MEDIA_PEER_PAIR_H_
