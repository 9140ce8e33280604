/*
 * Drives one platform peer connection from creation to close, turning its callbacks into signals
 * keyed by connection id. Session descriptions, stream and connection events arrive on other
 * threads, are copied into tasks and run on the owner thread through one invoker, where the
 * methods ending in _w change the state. A local description is rewritten, announced and then
 * applied; a remote one is stripped of blacklisted UDP candidates, rewritten and applied.
 * Listeners run inside the signal call and may close the wrapper, so code that goes on after a
 * signal tests pc_ again. A null pc_ is the mark of a wrapper not yet initialised or already
 * closed.
 */
#include "sdk/zcore_webrtc/mrl_peer_connection.h"

#include <sstream>
#include <utility>

#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "rtc_base/named_observer_registry.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_webrtc/mrl_sdp_rewriter.h"
#include "sdk/zcore_webrtc/mrl_sdp_utils.h"

namespace zelk {
namespace {

constexpr uint32_t kReportLogType = 3;
// Platform states are held as plain ints because they travel through the invoker tasks and are
// stored in ice_state_ and pc_state_ in that form.
constexpr int kIceConnected = webrtc::PeerConnectionInterface::kIceConnectionConnected;
constexpr int kIceCompleted = webrtc::PeerConnectionInterface::kIceConnectionCompleted;
constexpr int kIceFailed = webrtc::PeerConnectionInterface::kIceConnectionFailed;
constexpr int kIceDisconnected = webrtc::PeerConnectionInterface::kIceConnectionDisconnected;
// PeerConnectionState is a scoped enum, so unlike the ICE values above it needs an explicit cast
// to int.
constexpr int kPcConnected =
    static_cast<int>(webrtc::PeerConnectionInterface::PeerConnectionState::kConnected);
constexpr int kPcFailed =
    static_cast<int>(webrtc::PeerConnectionInterface::PeerConnectionState::kFailed);

const char kVideoSwitchName[] = "videoSwitch";
const char kSimulcastSwitchName[] = "simulcastSwitch";

// Builds the registry key for one video sender: "videoSwitch" with ssrc 1234 gives
// "videoSwitch1234". Registering and unregistering both go through here, so the keys match.
std::string SwitchName(const char* prefix, uint32_t ssrc) {
  return prefix + std::to_string(ssrc);
}

}  // namespace

// Hands set-description results back to the wrapper, which moves them onto
// its own thread.
class MrlPeerConnection::SetSdpObserver : public webrtc::SetSessionDescriptionObserver {
 public:
  static rtc::scoped_refptr<SetSdpObserver> Create(rtc::scoped_refptr<MrlPeerConnection> pc) {
    return rtc::scoped_refptr<SetSdpObserver>(new rtc::RefCountedObject<SetSdpObserver>(pc));
  }
  // The reference taken here keeps the wrapper alive until the platform has reported the result
  // and let go of the observer.
  explicit SetSdpObserver(rtc::scoped_refptr<MrlPeerConnection> pc)
      : pc_(std::move(pc)), connection_id_(pc_->connection_id()) {}

  void OnSuccess() override { pc_->OnSetSuccess(); }
  void OnFailure(webrtc::RTCError error) override { pc_->OnSetSdpFailed(error.message()); }

 private:
  rtc::scoped_refptr<MrlPeerConnection> pc_;
  const std::string connection_id_;
};

rtc::scoped_refptr<MrlPeerConnection> MrlPeerConnection::Create(
    const std::string& connection_id, rtc::scoped_refptr<MrlMediaConfig> media_config,
    bool audio_enabled, bool video_enabled, bool is_local) {
  return rtc::scoped_refptr<MrlPeerConnection>(new rtc::RefCountedObject<MrlPeerConnection>(
      connection_id, std::move(media_config), audio_enabled, video_enabled, is_local));
}

// The creating thread becomes the owner for the wrapper's whole life, so the object has to be
// built on the thread that will later call its methods.
MrlPeerConnection::MrlPeerConnection(const std::string& connection_id,
                                     rtc::scoped_refptr<MrlMediaConfig> media_config,
                                     bool audio_enabled, bool video_enabled, bool is_local)
    : connection_id_(connection_id),
      is_local_(is_local),
      media_config_(std::move(media_config)),
      audio_enabled_(audio_enabled),
      video_enabled_(video_enabled),
      owned_thread_(rtc::Thread::Current()),
      invoker_(std::make_unique<rtc::AsyncInvoker>()) {
  // Aborts when the current thread is not an rtc::Thread, as the invoker would have nowhere to
  // post its tasks.
  RTC_CHECK(owned_thread_) << "MrlPeerConnection needs an rtc::Thread";
  ZLOG(LS_INFO) << "owned_thread name:" << owned_thread_->name();
}

MrlPeerConnection::~MrlPeerConnection() {
  // Goes first because queued tasks hold a bare this; destroying the invoker drops them before any
  // member is torn down.
  invoker_.reset();
  ZLOG(LS_INFO) << "~MrlPeerConnection";
  // The encoder must never find a destroyed observer.
  UnregisterSwitchObserver();
}

// Stores the state before raising the signal, so a listener that reads state() sees the new value.
// Listeners run synchronously and may call Close, after which pc_ is null; a caller that continues
// must test it again.
void MrlPeerConnection::SetState(ConnectionState state) {
  state_ = state;
  SignalPeerConnectionChanged(connection_id_, state_, selected_address_);
}

rtc::scoped_refptr<webrtc::DataChannelInterface> MrlPeerConnection::CreateDataChannel(
    const std::string& label, const webrtc::DataChannelInit* init) {
  if (!pc_) {
    ZLOG(LS_ERROR) << "pc is nullptr";
    return nullptr;
  }
  return pc_->CreateDataChannel(label, init);
}

void MrlPeerConnection::Init(rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc,
                             webrtc::StreamStatisticsObserver* statistics_observer,
                             const webrtc::CustomEncodedDataDependencies& dependencies,
                             webrtc::SdpSemantics sdp_semantics) {
  if (!pc) {
    // The owner would otherwise wait for an offer that never comes.
    ZLOG(LS_ERROR) << "pc is nullptr, id: " << connection_id_;
    // The state is left untouched, so a wrapper that got no connection is still Closed and its
    // owner learns of it only through this signal.
    SignalPeerError(connection_id_, "create peer connection failed");
    return;
  }
  pc_ = pc;
  pc_->SetFirstMediaFrameObserver(this);
  if (statistics_observer) pc_->SetStatisticsObserver(statistics_observer);
  // -1 means the user made no choice and the platform keeps its own setting; 0 turns SVC off and
  // other values turn it on.
  if (media_config_ && media_config_->user_video_svc != -1) {
    pc_->SetUserEnableSvc(media_config_->user_video_svc != 0);
  }
  pc_->SetCustomEncodedDataDependencies(dependencies);
  sdp_semantics_ = sdp_semantics;
  // Announced last: a listener may call CreateOffer straight from this signal and needs pc_ and
  // sdp_semantics_ in place.
  SetState(ConnectionState::kInited);
}

void MrlPeerConnection::CreateOffer(
    const webrtc::PeerConnectionInterface::RTCOfferAnswerOptions& options) {
  ZLOG(LS_INFO) << "CreateOffer, id: " << connection_id_;
  if (!pc_) {
    ZLOG(LS_ERROR) << "pc is nullptr";
    return;
  }
  // Fixes the direction of the whole negotiation: the local description is then parsed as an offer
  // and the remote one as an answer.
  is_offerer_ = true;
  SetState(ConnectionState::kConnecting);
  // Tested a second time because a listener of the Connecting signal may have closed the wrapper.
  if (pc_) pc_->CreateOffer(this, options);
}

// Receives the description made by CreateOffer and owns it from here on. Only its text goes to the
// owner thread, since OnLocalSdp_w edits that text and parses it afresh.
void MrlPeerConnection::OnSuccess(webrtc::SessionDescriptionInterface* desc) {
  std::unique_ptr<webrtc::SessionDescriptionInterface> owned(desc);
  std::string sdp;
  if (owned) owned->ToString(&sdp);
  invoker_->AsyncInvoke<void>(RTC_FROM_HERE, owned_thread_,
                              [this, sdp]() { OnLocalSdp_w(sdp); });
}

void MrlPeerConnection::OnFailure(webrtc::RTCError error) {
  // The text is copied out because the task runs after this callback has returned.
  const std::string message = error.message();
  invoker_->AsyncInvoke<void>(RTC_FROM_HERE, owned_thread_, [this, message]() {
    if (!pc_) {
      ZLOG(LS_WARNING) << "pc is nullptr";
      return;
    }
    ConnectFailed_w(message);
  });
}

// Turns the generated SDP into the one really used. local_sdp_ is rewritten in place and parsed
// again, so a rewrite that breaks the syntax ends in SignalPeerError and nothing is applied.
void MrlPeerConnection::OnLocalSdp_w(const std::string& sdp) {
  if (!pc_) {
    ZLOG(LS_WARNING) << "pc is nullptr";
    return;
  }
  local_sdp_ = sdp;
  MrlSdpRewriteContext ctx;
  ctx.connection_id = connection_id_;
  ctx.is_local = is_local_;
  ctx.audio_enabled = audio_enabled_;
  ctx.video_enabled = video_enabled_;
  ctx.stream_role = stream_role_;
  ctx.media_config = media_config_;
  ProcessLocalSdp(ctx, &local_sdp_, is_offerer_);
  webrtc::SdpParseError error;
  std::unique_ptr<webrtc::SessionDescriptionInterface> desc = webrtc::CreateSessionDescription(
      is_offerer_ ? webrtc::SdpType::kOffer : webrtc::SdpType::kAnswer, local_sdp_, &error);
  if (!desc) {
    SignalPeerError(connection_id_, error.description);
    return;
  }
  ZLOG(LS_INFO) << "set local sdp for " << connection_id_ << ", sdp: " << SdpForLog(local_sdp_);
  // Raised before the description is applied, so the owner can send it on while the platform is
  // still working on it.
  SignalPeerSdpCreated(connection_id_, local_sdp_);
  // A listener may have closed us.
  if (!pc_) return;
  // Invokes made to this thread run while the call waits on the signaling
  // thread; one may close us and drop pc_, so the call keeps its own.
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc = pc_;
  // The observer holds a reference to us; once it is done with it, it may
  // have been the last one, and we still read members below.
  rtc::scoped_refptr<MrlPeerConnection> self(this);
  // The platform takes ownership of the description and its own reference to the observer; the
  // result comes back through OnSetSuccess or OnSetSdpFailed.
  pc->SetLocalDescription(SetSdpObserver::Create(this).get(), desc.release());
  // With Plan B the offering side sets its encodings and degradation preference at this point,
  // after the local description has been handed over.
  if (is_offerer_ && sdp_semantics_ == webrtc::SdpSemantics::kPlanB) {
    local_stream_added_ = true;
    ConfigSenderParameters(true, true);
  }
}

void MrlPeerConnection::ProcessSdpDescription(const std::string& sdp) {
  if (!pc_) {
    ZLOG(LS_ERROR) << "pc is nullptr";
    return;
  }
  std::string text = sdp;
  bool usable_udp = false;
  // Candidates are read from the untouched sdp while lines are removed from the copy, so the
  // removals can't disturb the loop.
  for (const CandidateLine& candidate : ParseCandidates(sdp)) {
    if (!candidate.udp) continue;
    if (IsCandidateIpInBlacklist(candidate.address)) {
      ZLOG(LS_INFO) << "remove candidate:" << candidate.line;
      RemoveLine(&text, candidate.line);
    } else {
      // One UDP candidate that survives is enough to call for the path check below; with none left
      // there is no UDP path to judge.
      usable_udp = true;
    }
  }
  MrlSdpRewriteContext ctx;
  ctx.connection_id = connection_id_;
  ctx.is_local = is_local_;
  ctx.audio_enabled = audio_enabled_;
  ctx.video_enabled = video_enabled_;
  ctx.stream_role = stream_role_;
  ctx.media_config = media_config_;
  ProcessRemoteSdp(ctx, &text, is_offerer_);

  webrtc::SdpType type = webrtc::SdpType::kAnswer;
  // Without an earlier CreateOffer the remote side must be the offerer, and Connecting has not
  // been announced yet.
  if (!is_offerer_) {
    type = webrtc::SdpType::kOffer;
    SetState(ConnectionState::kConnecting);
    if (!pc_) return;
  }
  webrtc::SdpParseError error;
  std::unique_ptr<webrtc::SessionDescriptionInterface> desc =
      webrtc::CreateSessionDescription(type, text, &error);
  if (!desc) {
    SignalPeerError(connection_id_, error.description);
    ZLOG(LS_ERROR) << "ProcessSdpDescription error, sdp_desc is invalid!";
    return;
  }
  ZLOG(LS_INFO) << "id[" << connection_id_ << "], set remote sdp: " << SdpForLog(text);
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc = pc_;  // see above
  rtc::scoped_refptr<MrlPeerConnection> self(this);               // likewise
  pc->SetRemoteDescription(SetSdpObserver::Create(this).get(), desc.release());
  if (usable_udp) {
    // Clearing first makes a further description restart the 8000 ms wait instead of queuing a
    // second check.
    invoker_->Clear(kForceTcpCheckId);
    invoker_->AsyncInvokeDelayed<void>(
        RTC_FROM_HERE, owned_thread_, [this]() { OnForceTcpCheck_w(); }, kForceTcpCheckDelayMs,
        kForceTcpCheckId);
  }
}

// Serves local and remote descriptions alike and only logs, so it has to work out which of the two
// was set.
void MrlPeerConnection::OnSetSuccess() {
  invoker_->AsyncInvoke<void>(RTC_FROM_HERE, owned_thread_, [this]() {
    if (!pc_) {
      ZLOG(LS_WARNING) << "pc is nullptr";
      return;
    }
    // The offerer sets its local description first, so a remote one being present means the second
    // step is done. On the answering side the order is reversed and the local description is the
    // later one.
    if (is_offerer_) {
      ZLOG(LS_INFO) << (pc_->remote_description() ? " Remote SDP set succesfully"
                                                  : " Local SDP set succesfully");
    } else {
      ZLOG(LS_INFO) << (pc_->local_description() ? " Local SDP set succesfully"
                                                 : " Remote SDP set succesfully");
    }
  });
}

// A failure to set either description ends up here and is treated as a failed connection, unless
// the wrapper was closed before the task ran.
void MrlPeerConnection::OnSetSdpFailed(const std::string& message) {
  invoker_->AsyncInvoke<void>(RTC_FROM_HERE, owned_thread_, [this, message]() {
    if (!pc_) {
      ZLOG(LS_WARNING) << "pc is nullptr";
      return;
    }
    ConnectFailed_w(message);
  });
}

void MrlPeerConnection::ConnectFailed_w(const std::string& error) {
  ZLOG_REPORT(LS_ERROR, rtc::GetStreamLogModule(is_local_), kReportLogType)
      << "mrl_peer connect failed, error: " << error << ", id: " << connection_id_;
  // Written directly and not through SetState, so listeners get SignalPeerError but no state
  // change signal. pc_ stays set until Close, which is why the timer handlers test for Closed as
  // well as for a null pc_.
  state_ = ConnectionState::kClosed;
  SignalPeerError(connection_id_, error);
}

void MrlPeerConnection::OnAddStream(rtc::scoped_refptr<webrtc::MediaStreamInterface> stream) {
  // The captured stream pointer holds a reference, so the stream outlives the wait in the queue.
  invoker_->AsyncInvoke<void>(RTC_FROM_HERE, owned_thread_,
                              [this, stream]() { OnAddStream_w(stream); });
}

void MrlPeerConnection::OnAddStream_w(rtc::scoped_refptr<webrtc::MediaStreamInterface> stream) {
  if (!pc_) {
    ZLOG(LS_WARNING) << "pc is nullptr";
    return;
  }
  ZLOG(LS_INFO) << "OnAddStream, id: " << connection_id_;
  // Installed before listeners hear of the stream, so they miss no SEI message that arrives once
  // they start using it.
  pc_->SetSeiObserver(this);
  SignalAddedRemoteStream(connection_id_, stream);
}

void MrlPeerConnection::OnStandardizedIceConnectionChange(
    webrtc::PeerConnectionInterface::IceConnectionState new_state) {
  const int state = static_cast<int>(new_state);
  // The task carries kStateTaskId, by which Close removes state events that are still queued.
  invoker_->AsyncInvoke<void>(
      RTC_FROM_HERE, owned_thread_, [this, state]() { OnIceState_w(state); }, kStateTaskId);
}

void MrlPeerConnection::OnIceState_w(int state) {
  // A closed wrapper stays Closed and arms no timer.
  if (!pc_) return;
  ZLOG(LS_INFO) << " id: " << connection_id_ << ", Ice conn state change to "
                << ICE::IceConnectionStateName(state);
  // Recorded for each value, including those without a branch below, because OnForceTcpCheck_w
  // reads it later.
  ice_state_ = state;
  if (state == kIceDisconnected) {
    SetState(ConnectionState::kDisconnected);
    // A listener may have called Close on Disconnected; arming the timer after that would leave
    // one behind on a closed wrapper.
    if (!pc_) return;
    // Restarts the grace period on each Disconnected. If the loss comes at 0 ms and Connected at
    // 3000 ms, the timer is cleared and nothing fails; with no recovery OnDisconnectTimeout_w runs
    // at 5000 ms.
    invoker_->Clear(kDisconnectTimerId);
    invoker_->AsyncInvokeDelayed<void>(
        RTC_FROM_HERE, owned_thread_, [this]() { OnDisconnectTimeout_w(); }, kDisconnectTimeoutMs,
        kDisconnectTimerId);
  } else if (state == kIceFailed) {
    // ICE and the peer connection can both report a failure; the test keeps Failed from being
    // announced twice.
    if (state_ != ConnectionState::kFailed) SetState(ConnectionState::kFailed);
  } else if (state == kIceConnected) {
    invoker_->Clear(kDisconnectTimerId);
    if (state_ != ConnectionState::kConnected) SetState(ConnectionState::kConnected);
  }
}

void MrlPeerConnection::OnDisconnectTimeout_w() {
  if (!pc_) return;
  // Failed has already been announced by another path, and Closed may come from ConnectFailed_w,
  // which leaves pc_ set.
  if (state_ == ConnectionState::kFailed || state_ == ConnectionState::kClosed) return;
  ZLOG_REPORT(LS_WARNING, rtc::GetStreamLogModule(is_local_), kReportLogType)
      << "disconnect timeout, go Failed active, id: " << connection_id_;
  SetState(ConnectionState::kFailed);
}

void MrlPeerConnection::OnConnectionChange(
    webrtc::PeerConnectionInterface::PeerConnectionState new_state) {
  const int state = static_cast<int>(new_state);
  // Intermediate states are dropped before the hop, so pc_state_ holds its initial 0 until
  // Connected or Failed has been seen.
  if (state != kPcConnected && state != kPcFailed) return;
  invoker_->AsyncInvoke<void>(
      RTC_FROM_HERE, owned_thread_, [this, state]() { OnPcState_w(state); }, kStateTaskId);
}

void MrlPeerConnection::OnPcState_w(int state) {
  if (!pc_) return;
  ZLOG_REPORT(LS_INFO, rtc::GetStreamLogModule(is_local_), kReportLogType)
      << " id: " << connection_id_ << ", Peer state changed to " << PeerConnectionStateName(state);
  pc_state_ = state;
  if (state == kPcConnected) {
    // Connected here means that DTLS has finished as well as ICE, so the path is proven and the
    // check has nothing left to find.
    invoker_->Clear(kForceTcpCheckId);
    // Takes the working address off the blacklist, so later descriptions keep their UDP candidates
    // for it. The wrapper's Connected state is not set here; it follows the ICE event in
    // OnIceState_w.
    RemoveCandidateIpFromBlacklist(selected_address_);
  } else if (state == kPcFailed) {
    if (state_ != ConnectionState::kFailed) SetState(ConnectionState::kFailed);
  }
}

void MrlPeerConnection::OnIceSelectedCandidatePairChanged(
    const cricket::CandidatePairChangeEvent& event) {
  const cricket::Candidate& remote = event.selected_candidate_pair.remote_candidate();
  const cricket::Candidate& local = event.selected_candidate_pair.local_candidate();
  // The event is valid only during the callback, so the task gets strings made from it.
  const std::string address = remote.address().HostAsURIString();
  const std::string protocol = remote.protocol();
  const std::string local_text = local.ToString();
  const std::string remote_text = remote.ToString();
  invoker_->AsyncInvoke<void>(
      RTC_FROM_HERE, owned_thread_,
      [this, address, protocol, local_text, remote_text]() {
        OnSelectedPair_w(address, protocol, local_text, remote_text);
      },
      kStateTaskId);
}

void MrlPeerConnection::OnSelectedPair_w(const std::string& address, const std::string& protocol,
                                         const std::string& local_text,
                                         const std::string& remote_text) {
  if (!pc_) return;
  // Kept for later use: SetState reports the address with each change, and the address and
  // protocol decide what OnForceTcpCheck_w does.
  selected_address_ = address;
  selected_protocol_ = protocol;
  ZLOG_REPORT(LS_INFO, rtc::GetStreamLogModule(is_local_), kReportLogType)
      << " id: " << connection_id_ << ", selected candidate address: " << address
      << ", protocol: " << protocol << ", local candidate: " << local_text
      << ", remote candidate: " << remote_text;
}

// Runs 8000 ms after a remote description that had a usable UDP candidate, unless the peer
// connection reached Connected first. The address it blacklists is filtered out of the UDP
// candidates by the next ProcessSdpDescription, on whichever connection that happens.
void MrlPeerConnection::OnForceTcpCheck_w() {
  if (!pc_) return;
  if (state_ == ConnectionState::kClosed) return;
  const bool ice_up = ice_state_ == kIceConnected || ice_state_ == kIceCompleted;
  // It acts only when ICE is up, the peer connection is not and the selected pair is UDP. If ICE
  // never came up, or the pair already uses TCP, the address is not blamed.
  if (!ice_up || pc_state_ == kPcConnected || selected_protocol_ != "udp") return;
  // ICE works over UDP but DTLS never finished: the UDP path is broken
  // (a middlebox passing only STUN). Next time the server's address is
  // reached over TCP.
  AddCandidateIpToBlacklist(selected_address_);
  // The address is blacklisted even if the connection has failed meanwhile; only the repeated
  // Failed signal is left out.
  if (state_ == ConnectionState::kFailed) return;
  ZLOG_REPORT(LS_WARNING, rtc::GetStreamLogModule(is_local_), kReportLogType)
      << "force use tcp, go Failed active, id: " << connection_id_;
  SetState(ConnectionState::kFailed);
}

void MrlPeerConnection::OnRecvSEIMsg(const char* data, int length) {
  if (!data || length < 0) return;
  // The bytes are copied by length, so zeros inside the message survive and the caller's buffer is
  // not needed afterwards.
  SignalRecvSEIMsg(connection_id_, std::string(data, static_cast<size_t>(length)), length);
}

void MrlPeerConnection::OnFirstAudioFrame(int64_t time_ms) {
  SignalFirstAudioFrame(connection_id_, time_ms);
}

void MrlPeerConnection::OnFirstVideoFrame(int64_t time_ms, const webrtc::VideoFrame& frame) {
  // Raised right on the calling thread while the frame is at hand; only the registration, which
  // touches pc_ and switch_ssrc_, moves to the owner thread.
  SignalFirstVideoFrame(connection_id_, time_ms, frame);
  invoker_->AsyncInvoke<void>(RTC_FROM_HERE, owned_thread_,
                              [this]() { RegisterSwitchObserver_w(); });
}

void MrlPeerConnection::OnSendFirstLocalVideoFrame(int value) {
  // The value is inverted into a flag: 1 gives false, and 0 or 2 gives true.
  SignalSendFirstLocalVideoFrame(connection_id_, value != 1);
}

void MrlPeerConnection::OnSendFirstLocalAudioFrame() {
  SignalSendFirstLocalAudioFrame(connection_id_);
}

void MrlPeerConnection::OnVideoSwitch(bool enabled, int type) {
  SignalVideoSwitch(connection_id_, enabled, type);
}

void MrlPeerConnection::OnSimulcastSwitch(int layer, int type) {
  SignalSimulcastSwitch(connection_id_, layer, type);
}

// Enters this object in the global registry under the ssrc of its video sender, for publishing
// connections only. It waits for the first video frame and does nothing if the wrapper was closed
// meanwhile.
void MrlPeerConnection::RegisterSwitchObserver_w() {
  if (!is_local_ || !pc_) return;
  for (const auto& sender : pc_->GetSenders()) {
    if (sender->media_type() != cricket::MEDIA_TYPE_VIDEO) continue;
    // Removes the previous keys first, so one ssrc is registered at a time; with two video senders
    // the second one's keys replace the first one's.
    UnregisterSwitchObserver();
    switch_ssrc_ = sender->ssrc();
    // The class has several bases, so the pointer is converted to its SwitchObserver part before
    // it is handed over with that type.
    webrtc::SwitchObserver* observer = this;
    webrtc::ObjectRegistry::RegisterTyped<webrtc::SwitchObserver>(
        SwitchName(kVideoSwitchName, switch_ssrc_), observer);
    webrtc::ObjectRegistry::RegisterTyped<webrtc::SwitchObserver>(
        SwitchName(kSimulcastSwitchName, switch_ssrc_), observer);
  }
}

void MrlPeerConnection::UnregisterSwitchObserver() {
  if (switch_ssrc_ == 0) return;
  webrtc::ObjectRegistry::Unregister(SwitchName(kVideoSwitchName, switch_ssrc_));
  webrtc::ObjectRegistry::Unregister(SwitchName(kSimulcastSwitchName, switch_ssrc_));
  // Back at 0, a repeated call returns early, as when the destructor runs after Close.
  switch_ssrc_ = 0;
}

bool MrlPeerConnection::SendSEIMsg(const char* msg, int repeat_count) {
  if (!pc_) {
    ZLOG(LS_ERROR) << "pc is nullptr";
    return false;
  }
  return pc_->SendSEIMsg(msg, repeat_count);
}

void MrlPeerConnection::SetVideoEncoderMirror(int mirror) {
  if (!pc_) {
    ZLOG(LS_ERROR) << "pc is nullptr";
    return;
  }
  pc_->SetVideoEncoderMirror(mirror);
}

void MrlPeerConnection::SetVideoEncoderRotation(int rotation) {
  if (!pc_) {
    ZLOG(LS_ERROR) << "pc is nullptr";
    return;
  }
  pc_->SetVideoEncoderRotation(rotation);
}

void MrlPeerConnection::SetStreamRole(int role) {
  if (!pc_) {
    ZLOG(LS_ERROR) << "pc is nullptr";
    return;
  }
  // Kept for the rewrite contexts of later descriptions, so a role set after an SDP was processed
  // does not alter that SDP. Without a connection the role is not stored either.
  stream_role_ = role;
  // The platform only learns whether the role is 1: role 2 is passed as false, while the rewriter
  // still gets the 2.
  pc_->SetStreamRole(role == 1);
}

void MrlPeerConnection::SetUserVideoSvcEnable(bool enable) {
  if (!pc_) {
    ZLOG(LS_ERROR) << "pc is nullptr";
    return;
  }
  pc_->SetUserEnableSvc(enable);
}

void MrlPeerConnection::UpdateRemoteExpectBitrate(int bitrate) {
  if (!pc_) {
    ZLOG(LS_ERROR) << "pc is nullptr";
    return;
  }
  pc_->UpdateRemoteExpectBitrate(bitrate);
}

void MrlPeerConnection::UpdatePublisherQos(int rtt, int loss) {
  if (!pc_) {
    ZLOG(LS_ERROR) << "pc is nullptr";
    return;
  }
  pc_->UpdatePublisherQos(rtt, loss);
}

void MrlPeerConnection::EnableVideoEncoder(bool enable, int layer) {
  if (!pc_) {
    ZLOG(LS_ERROR) << "pc is nullptr";
    return;
  }
  pc_->EnableVideoEncoder(enable, layer);
}

void MrlPeerConnection::GetStats(webrtc::StatsObserver* observer,
                                 webrtc::MediaStreamTrackInterface* track) {
  // On this path the observer is not called at all, so a caller must not wait for a report.
  if (!pc_) {
    ZLOG(LS_ERROR) << "pc is nullptr";
    return;
  }
  pc_->GetStats(observer, track, webrtc::PeerConnectionInterface::kStatsOutputLevelStandard);
}

// Ends the connection in a fixed order: drop timers and state events, release the platform
// connection, announce Closed, drain the queue, then disconnect the listeners. It is called on the
// owner thread, like the other operations.
void MrlPeerConnection::Close() {
  ZLOG(LS_INFO) << "MrlPeerConnection close for connection id : " << connection_id_;
  // Timers and moved ICE/peer-connection events go unrun: none may move a
  // closed wrapper off Closed or arm a timer again.
  invoker_->Clear(kDisconnectTimerId);
  invoker_->Clear(kForceTcpCheckId);
  invoker_->Clear(kStateTaskId);
  local_stream_ = nullptr;
  if (pc_) {
    pc_->Close();
    // From here on tasks that still run find no connection and return without touching anything.
    pc_ = nullptr;
  }
  state_ = ConnectionState::kClosed;
  // Has to come before the disconnects below, or nobody would hear of the close.
  SignalPeerConnectionChanged(connection_id_, state_, selected_address_);
  // Runs the tasks still queued, such as a pending local SDP, while the object is intact; each
  // tests pc_ first and gives up.
  invoker_->Flush(owned_thread_);
  // Follows the flush, so no queued registration can put the observer back afterwards.
  UnregisterSwitchObserver();
  SignalAddedRemoteStream.disconnect_all();
  SignalPeerConnectionChanged.disconnect_all();
  SignalPeerSdpCreated.disconnect_all();
  SignalPeerError.disconnect_all();
  SignalRecvSEIMsg.disconnect_all();
  SignalFirstVideoFrame.disconnect_all();
  SignalFirstAudioFrame.disconnect_all();
  SignalSendFirstLocalVideoFrame.disconnect_all();
  SignalSendFirstLocalAudioFrame.disconnect_all();
  SignalVideoSwitch.disconnect_all();
  SignalSimulcastSwitch.disconnect_all();
}

}  // namespace zelk
