// The stream's identity, its negotiation state machine and its life.
#include "sdk/zcore_control/mrl_stream.h"

#include <utility>

#include "net/mtr/mtr_client_manager.h"
#include "rtc_base/checks.h"
#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/time_utils.h"
#include "sdk/sdk_base/mrl_action_utils.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_control/mrl_report_status.h"
#include "sdk/zcore_control/mrl_stream_encoded_hooks.h"
#include "sdk/zcore_webrtc/mrl_webrtc_peer.h"

namespace zelk {

namespace {

// OnSetAnswer looks for this text anywhere in the answer; finding it counts as the server having
// accepted a data channel.
constexpr char kDataChannelMark[] = "webrtc-datachannel";

// A negotiation's number: never 0 (no negotiation yet) nor the one it
// replaces, so that late answers of the old one are told apart.
uint32_t NextSdpSession(uint32_t old_session) {
  // Starting at 0 makes the loop draw at least once. With an old number of 7, a draw of 0 or 7 is
  // thrown away and the next one tried.
  uint32_t value = 0;
  while (value == 0 || value == old_session) value = rtc::CreateRandomId();
  return value;
}

}  // namespace

// Reads config_, so it works only inside members and only once config_ is known to be set; the
// constructor first uses it after its check. It is undefined again at the end of the file.
#define STREAM_LOG(sev) ZLOG_REPORT(sev, rtc::GetStreamLogModule(config_->is_local), rtc::kLogTypeKernal)

// The reference count comes from the RefCountedObject wrapper. The config, action utils and mtr
// manager are held by reference count, while the report manager, video processor, observer and
// thread come in as bare pointers on which no reference is taken here.
rtc::scoped_refptr<MrlStream> MrlStream::Create(
    const std::string& room_id, const std::string& user_id,
    rtc::scoped_refptr<MrlStreamConfig> config, MrlReportStatusManager* stats_report_manager,
    rtc::scoped_refptr<MrlActionUtils> action_utils,
    webrtc::VideoFramePreprocessor* video_processor,
    rtc::scoped_refptr<MtrClientManager> mtr_manager, bool encoded_data,
    MrlStreamObserver* observer, rtc::Thread* thread) {
  return rtc::scoped_refptr<MrlStream>(new rtc::RefCountedObject<MrlStream>(
      room_id, user_id, std::move(config), stats_report_manager, std::move(action_utils),
      video_processor, std::move(mtr_manager), encoded_data, observer, thread));
}

// stream_id_ is read from `config` before config_ moves it away. Members are initialised in the
// order the class declares them, not the order written here, so stream_id_ has to stay declared
// ahead of config_; otherwise it would see an emptied pointer and end up blank.
MrlStream::MrlStream(const std::string& room_id, const std::string& user_id,
                     rtc::scoped_refptr<MrlStreamConfig> config,
                     MrlReportStatusManager* stats_report_manager,
                     rtc::scoped_refptr<MrlActionUtils> action_utils,
                     webrtc::VideoFramePreprocessor* video_processor,
                     rtc::scoped_refptr<MtrClientManager> mtr_manager, bool encoded_data,
                     MrlStreamObserver* observer, rtc::Thread* thread)
    : room_id_(room_id),
      user_id_(user_id),
      stream_id_(config ? config->stream_id : std::string()),
      config_(std::move(config)),
      stats_report_manager_(stats_report_manager),
      action_utils_(std::move(action_utils)),
      video_processor_(video_processor),
      mtr_manager_(std::move(mtr_manager)),
      stream_observer_(observer),
      thread_(thread) {
  // Two separate ids: this one is the key under which UpdateStreamState pauses and resumes the
  // status report, the next one is the prefix of the name each negotiation gives its peer stream.
  stats_report_id_ = rtc::CreateRandomUuid();
  connection_id_ = rtc::CreateRandomUuid();
  // Fatal when missing. The check can only run after the initialisers, which is why stream_id_
  // tests the pointer for itself; from here on config_ is used without a test.
  RTC_CHECK(config_) << "config_ is nullptr";
  RTC_CHECK(thread_) << "thread_ is nullptr";
  invoker_ = std::make_unique<MrlInvokerHelper>(thread_, "MrlStream");
  SetWebRTCPeer(MrlWebRTCPeer::Create(config_->is_local));
  // Without encoded data hooks_ stays null, the two hook getters return null, and the peer is
  // given default dependencies.
  if (encoded_data) {
    hooks_ = std::make_unique<MrlStreamEncodedHooks>(this);
    encoded_hooks_ = hooks_->Dependencies();
  }
  if (config_->is_local && action_utils_) {
    Json::Value options(Json::objectValue);
    options["w"] = config_->media_config ? config_->media_config->width : 0;
    options["h"] = config_->media_config ? config_->media_config->height : 0;
    ReportAction("setVideoProfile", options);
  }
  STREAM_LOG(LS_INFO) << "MrlStream ctor, is_local[" << (config_->is_local ? 1 : 0)
                      << "], user_id[" << user_id_ << "], stream_id[" << stream_id_
                      << "], connection_id[" << connection_id_ << "], stats_report_id["
                      << stats_report_id_ << "]";
}

// Repeats the detaching steps of Destroy, so that a stream released without that call still leaves
// neither hooks nor signal connections pointing at it. After a Destroy they find little left to
// do.
MrlStream::~MrlStream() {
  STREAM_LOG(LS_INFO) << ", stream id: " << stream_id_ << ", connection_id: " << connection_id_
                      << ", stats_report_id: " << stats_report_id_;
  if (hooks_) hooks_->Detach();
  SetWebRTCPeer(nullptr);
  invoker_.reset();
}

// The one place where the peer is swapped. The two lists must mirror each other: a signal
// connected below and not disconnected above would let a replaced peer, still referenced
// elsewhere, go on calling this stream. Passing null only disconnects and releases.
void MrlStream::SetWebRTCPeer(rtc::scoped_refptr<MrlWebRTCPeer> peer) {
  if (webrtc_peer_) {
    MrlWebRTCPeer* p = webrtc_peer_.get();
    p->SignalMediaStreamReady.disconnect(this);
    p->SignalStreamRemoved.disconnect(this);
    p->SignalSdpCreated.disconnect(this);
    p->SignalConnectionChanged.disconnect(this);
    p->SignalPeerError.disconnect(this);
    p->SignalSEIMsg.disconnect(this);
    p->SignalFirstVideoFrame.disconnect(this);
    p->SignalFirstAudioFrame.disconnect(this);
    p->SignalSendFirstLocalVideoFrame.disconnect(this);
    p->SignalSendFirstLocalAudioFrame.disconnect(this);
    p->SignalVideoTrackReplaced.disconnect(this);
    p->SignalAudioTrackReplaced.disconnect(this);
    p->SignalVideoSwitch.disconnect(this);
    p->SignalSimulcastSwitch.disconnect(this);
    p->SignalChangeStreamRole.disconnect(this);
    p->SignalDataChannelState.disconnect(this);
  }
  webrtc_peer_ = std::move(peer);
  if (!webrtc_peer_) return;
  MrlWebRTCPeer* p = webrtc_peer_.get();
  p->SignalMediaStreamReady.connect(this, &MrlStream::OnMediaStreamAdded);
  p->SignalStreamRemoved.connect(this, &MrlStream::OnStreamRemoved);
  p->SignalSdpCreated.connect(this, &MrlStream::OnSdpCreated);
  p->SignalConnectionChanged.connect(this, &MrlStream::OnPeerStateChanged);
  p->SignalPeerError.connect(this, &MrlStream::OnPeerError);
  p->SignalSEIMsg.connect(this, &MrlStream::OnRecvSEIMsg);
  p->SignalFirstVideoFrame.connect(this, &MrlStream::OnFirstVideoFrame);
  p->SignalFirstAudioFrame.connect(this, &MrlStream::OnFirstAudioFrame);
  p->SignalSendFirstLocalVideoFrame.connect(this, &MrlStream::OnSendFirstLocalVideoFrame);
  p->SignalSendFirstLocalAudioFrame.connect(this, &MrlStream::OnSendFirstLocalAudioFrame);
  p->SignalVideoTrackReplaced.connect(this, &MrlStream::OnVideoTrackReplaced);
  p->SignalAudioTrackReplaced.connect(this, &MrlStream::OnAudioTrackReplaced);
  p->SignalVideoSwitch.connect(this, &MrlStream::OnVideoSwitch);
  p->SignalSimulcastSwitch.connect(this, &MrlStream::OnSimulcastSwitch);
  p->SignalChangeStreamRole.connect(this, &MrlStream::OnChangeStreamRole);
  p->SignalDataChannelState.connect(this, &MrlStream::OnDataChannelStateChanged);
}

rtc::scoped_refptr<MrlWebRTCPeer> MrlStream::webrtc_peer() const { return webrtc_peer_; }

// Null when the stream was created without encoded data. Destroy detaches hooks_ but keeps the
// object, so the registry can still be fetched afterwards.
rtc::scoped_refptr<MrlVideoObserverRegistry> MrlStream::local_video_hooks() const {
  return hooks_ ? hooks_->video_registry() : nullptr;
}

rtc::scoped_refptr<MrlAudioObserverRegistry> MrlStream::local_audio_hooks() const {
  return hooks_ ? hooks_->audio_registry() : nullptr;
}

int MrlStream::GetStreamType() const { return config_->stream_type; }
bool MrlStream::IsLocal() const { return config_->is_local; }

// kStop is the state Publish and Subscribe require as well as the one UnPublish, UnSubscribe and
// Close leave behind, so a stopped stream can be started again. destroyed_ is final: both starting
// methods refuse it.
bool MrlStream::StoppedOrDestroyed() const {
  return destroyed_ || state_ == MrlStreamState::kStop;
}

bool MrlStream::IsStopped() const { return StoppedOrDestroyed(); }

void MrlStream::MuteNotifications() { notifications_muted_.store(true); }

// Status reports follow the edges of kConnected, not every change. kHasAnswer to kConnected calls
// PauseReport with false, kConnected to kDisconnect calls it with true, and kHasOffer to
// kHasAnswer, or kConnected twice in a row, calls nothing.
void MrlStream::UpdateStreamState(MrlStreamState state) {
  MrlStreamState old = state_;
  STREAM_LOG(LS_INFO) << "stream state frome " << StreamStateName(static_cast<int>(old))
                      << " to " << StreamStateName(static_cast<int>(state));
  // Stored before the manager is looked at, so the state machine works the same without one.
  state_ = state;
  if (!stats_report_manager_) {
    ZLOG(LS_INFO) << "stats_report_manager_ is nullptr";
    return;
  }
  bool was_connected = old == MrlStreamState::kConnected;
  bool is_connected = state == MrlStreamState::kConnected;
  if (was_connected != is_connected) stats_report_manager_->PauseReport(stats_report_id_, !is_connected);
}

void MrlStream::LogEvent(MrlStreamEvent event) {
  STREAM_LOG(LS_INFO) << "stream_id: " << stream_id_ << " current event["
                      << StreamActionName(static_cast<int>(event)) << "]";
}

void MrlStream::ReportAction(const std::string& name, const Json::Value& options) {
  if (!action_utils_) return;
  action_utils_->SendActionSuccess(name, options, Json::Value());
}

// Copies the settings as they are at the call; later changes to config_ do not reach the result.
// Without a media config the fields in the block below keep the defaults of MrlStreamInfo.
MrlStreamInfo MrlStream::BuildStreamInfo() const {
  MrlStreamInfo info;
  info.is_local = config_->is_local;
  info.user_id = user_id_;
  info.stream_id = stream_id_;
  info.has_audio = config_->has_audio;
  info.has_video = config_->has_video;
  info.audio_enable = config_->audio_enable;
  info.video_enable = config_->video_enable;
  info.audio_quality = config_->audio_quality;
  info.stream_type = config_->stream_type;
  info.stream_role = config_->stream_role;
  info.video_profile = config_->video_profile;
  const MrlMediaConfig* media = config_->media_config.get();
  if (media) {
    info.source_audio_enable = media->source_audio_enable;
    info.source_video_enable = media->source_video_enable;
    info.audio_sample_rate = media->audio_sample_rate;
    info.stereo = media->stereo;
    info.width = media->width;
    info.height = media->height;
    info.fps = media->fps;
    info.video_bps = media->video_bps;
    info.audio_bps = media->audio_bps;
    info.video_codec = media->video_codec;
    info.audio_codec = media->audio_codec;
    info.simulcast = media->simulcast;
  }
  return info;
}

// ---- negotiation ----

void MrlStream::CreatePeerStream() {
  // The name joins the connection id and the session number: "abc" and 42 give "abc42". Callers
  // must therefore draw the new sdp_session_ first, or two negotiations would share a name.
  webrtc_peer_->CreateStream(connection_id_ + std::to_string(sdp_session_), config_->has_audio,
                             config_->has_video, config_->media_config, config_->is_local,
                             config_->data_channel, encoded_hooks_, this);
}

void MrlStream::Publish() {
  if (!config_->is_local) {
    ZLOG(LS_ERROR) << "no local stream";
    return;
  }
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  if (!webrtc_peer_) {
    ZLOG(LS_ERROR) << "webrtc_peer is nullptr";
    return;
  }
  // A second call while a negotiation or connection is under way changes nothing; ReStartStream is
  // the way to negotiate again without stopping.
  if (state_ != MrlStreamState::kStop) return;
  // The state has to leave kStop before the peer is asked for an offer, since OnSdpCreated drops
  // offers of a stopped stream.
  UpdateStreamState(MrlStreamState::kStart);
  start_time_ms_ = rtc::TimeMillis();
  STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", connection_id_: " << connection_id_
                      << ", publish internal";
  Preview();
  // Drawn before the peer stream is created, because both its name and the number handed out with
  // the offer come from it.
  sdp_session_ = NextSdpSession(sdp_session_);
  CreatePeerStream();
  LogEvent(MrlStreamEvent::kPublish);
}

// Follows the same steps as Publish for a remote stream, without the local preview.
void MrlStream::Subscribe() {
  if (config_->is_local) {
    ZLOG(LS_ERROR) << "is local stream";
    return;
  }
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  if (!webrtc_peer_) {
    ZLOG(LS_ERROR) << "webrtc_peer is nullptr";
    return;
  }
  if (state_ != MrlStreamState::kStop) return;
  UpdateStreamState(MrlStreamState::kStart);
  start_time_ms_ = rtc::TimeMillis();
  STREAM_LOG(LS_INFO) << "stream_id: " << stream_id_ << ", connection_id_: " << connection_id_
                      << " subscribe internal";
  sdp_session_ = NextSdpSession(sdp_session_);
  CreatePeerStream();
  LogEvent(MrlStreamEvent::kSubscribe);
}

// Hands the peer's offer to the observer together with the current session number. The answer must
// come back to OnSetAnswer with that same number to be accepted.
void MrlStream::OnSdpCreated(const std::string& offer) {
  if (StoppedOrDestroyed()) {
    ZLOG(LS_WARNING) << "OnSdpCreated failed, stream already stop";
    return;
  }
  if (!stream_observer_) {
    ZLOG(LS_ERROR) << "stream_observer_ is nullptr";
    return;
  }
  UpdateStreamState(MrlStreamState::kHasOffer);
  LogEvent(MrlStreamEvent::kGetOffer);
  // Recorded ahead of the mute test, so the bit tells that an offer exists even when the observer
  // was not told of it.
  pending_ |= kPendingOffer;
  if (Muted()) return;
  stream_observer_->OnStartStreamConnect(config_->is_local, stream_id_, BuildStreamInfo(), offer,
                                         sdp_session_);
}

void MrlStream::OnSetAnswer(const std::string& answer, uint32_t sdp_session) {
  // Every reset draws a new number, so an answer to a negotiation since restarted or stopped ends
  // here, before it can touch the state or the peer.
  if (sdp_session != sdp_session_) {
    STREAM_LOG(LS_WARNING) << "sdp_session different, stream: " << stream_id_ << ", want: "
                           << sdp_session_ << ", got: " << sdp_session;
    return;
  }
  if (StoppedOrDestroyed()) {
    ZLOG(LS_WARNING) << "OnSetAnswer failed, stream already stop";
    return;
  }
  bool answer_has_channel = answer.find(kDataChannelMark) != std::string::npos;
  // A mismatch either way restarts. If the offer had a channel and the answer has none,
  // data_channel turns false, a new offer is made without one, and an answer again lacking the
  // mark then passes. Changing the config before the restart is what keeps this from looping.
  if (answer_has_channel != config_->data_channel) {
    STREAM_LOG(LS_WARNING) << "native enable data channel but ms no support.";
    config_->data_channel = answer_has_channel;
    ReStartStream();
    return;
  }
  UpdateStreamState(MrlStreamState::kHasAnswer);
  LogEvent(MrlStreamEvent::kGetAnswer);
  pending_ |= kPendingAnswer;
  if (webrtc_peer_) webrtc_peer_->ProcessSdpDescription(answer);
  // The peer may have failed the answer at once and reset this negotiation.
  if (sdp_session != sdp_session_ || StoppedOrDestroyed()) return;
  uint32_t deferred = kPendingAudio | kPendingVideo;
  // The profile bit is passed on for remote streams only. With audio and profile pending, a local
  // stream sends audio alone, a remote one both.
  if (!config_->is_local) deferred |= kPendingProfile;
  uint32_t wanted = pending_ & deferred;
  // All three bits go, the unsent profile bit of a local stream included. Clearing before the
  // callback means that a bit set while the observer runs is not wiped afterwards.
  pending_ &= ~(kPendingAudio | kPendingVideo | kPendingProfile);
  if (wanted && stream_observer_ && !Muted()) {
    // The values are those config_ holds now, not those at the time of each request, so several
    // changes made before the answer collapse into one message. The three flags say which of the
    // values were asked for.
    stream_observer_->OnControlStream(
        user_id_, stream_id_, config_->stream_type, config_->audio_enable, config_->video_enable,
        config_->video_profile, (wanted & kPendingAudio) != 0, (wanted & kPendingVideo) != 0,
        (wanted & kPendingProfile) != 0, audio_seq_, video_seq_, profile_seq_);
  }
}

void MrlStream::ReportConnectionState(ConnectionState state, const std::string& address) {
  if (stream_observer_ && !Muted()) {
    stream_observer_->OnConnectionStateChanged(user_id_, stream_id_, config_->is_local, state,
                                               address);
  }
}

void MrlStream::OnPeerStateChanged(ConnectionState state, const std::string& address) {
  STREAM_LOG(LS_INFO) << "ice state changed to: " << ConnectionStateName(static_cast<int>(state))
                      << ", is_destroy: " << (destroyed_ ? 1 : 0) << ", streamId: " << stream_id_
                      << ", userId: " << user_id_
                      << ", stream state: " << StreamStateName(static_cast<int>(state_));
  // Intermediate states are only logged: they neither move the state machine nor reach the
  // observer.
  if (state != ConnectionState::kFailed && state != ConnectionState::kDisconnected &&
      state != ConnectionState::kConnected) {
    return;
  }
  if (state == ConnectionState::kConnected) {
    UpdateStreamState(MrlStreamState::kConnected);
    // A remote stream is announced once, not at each reconnection. ReStartStream leaves
    // added_notified_ alone; OnStreamRemoved clears it when the stream has stopped.
    if (!config_->is_local && !added_notified_) {
      LogEvent(MrlStreamEvent::kStreamAdded);
      const MrlMediaConfig* media = config_->media_config.get();
      if (webrtc_peer_ && webrtc_peer_->HasAudioTrack()) {
        NotifyAudioAvailable(media && media->source_audio_enable);
      }
      if (webrtc_peer_ && webrtc_peer_->HasVideoTrack()) {
        NotifyVideoAvailable(media && media->source_video_enable);
      }
      added_notified_ = true;
    }
    // Kept because ResetConnection needs the same address to stop the probe. An empty address
    // starts none.
    media_server_ip_ = address;
    if (mtr_manager_ && !media_server_ip_.empty()) {
      mtr_manager_->StartProbe(media_server_ip_, stream_id_, false);
    }
  } else {
    // Failed and disconnected share one stream state; the observer can still tell them apart by
    // the connection state passed on below.
    UpdateStreamState(MrlStreamState::kDisconnect);
  }
  ReportConnectionState(state, address);
}

void MrlStream::OnPeerError(const MrlError& error) {
  STREAM_LOG(LS_WARNING) << "peer error, stream: " << stream_id_ << ", code: " << error.code
                         << ", message: " << error.message
                         << ", stream state: " << StreamStateName(static_cast<int>(state_));
  // The peer drops the errors of earlier negotiations. One of this
  // negotiation that it cannot get past (its remote description or its
  // connection failed) ends it as a failed connection would, so the client
  // retries; otherwise the stream would wait for a connection for good.
  if (error.code != MrlWebRTCPeer::kErrorPeer || StoppedOrDestroyed()) return;
  // The loss was already reported, so an error that follows a failed connection does not make the
  // client hear of it twice.
  if (state_ == MrlStreamState::kDisconnect) return;
  UpdateStreamState(MrlStreamState::kDisconnect);
  ReportConnectionState(ConnectionState::kFailed, std::string());
}

void MrlStream::ReStartStream() {
  if (StoppedOrDestroyed()) {
    ZLOG(LS_WARNING) << "ReStartStream failed dueto stream already stop";
    return;
  }
  // Set before the connection is closed: it pauses the status report if the stream was connected,
  // and since kRestart is not a stopped state, a stream removal signalled during the close is
  // skipped by OnStreamRemoved, which leaves the sinks in place.
  UpdateStreamState(MrlStreamState::kRestart);
  if (!webrtc_peer_) {
    ZLOG(LS_ERROR) << "ReStartStream failed dueto webrtc peer is nullptr";
    return;
  }
  STREAM_LOG(LS_INFO) << "Stream ReStart: Close current pc (stream_id: " << stream_id_
                      << ", connection_id: " << connection_id_
                      << ", sdp_session: " << sdp_session_ << ") and recreate stream";
  // Brings the new session number that CreatePeerStream then puts in the name. The peer object and
  // the connection id stay the same across a restart.
  ResetConnection();
  start_time_ms_ = rtc::TimeMillis();
  CreatePeerStream();
  LogEvent(MrlStreamEvent::kRestart);
}

// Shared by restart and every kind of stop. The session number changes first, so that an answer
// handled while ClosePC blocks already counts as late; the per-negotiation fields are cleared
// after the close, which also removes what was set during it.
void MrlStream::ResetConnection() {
  sdp_session_ = NextSdpSession(sdp_session_);
  // Held here: what ClosePC's blocking calls let run may release the member.
  if (rtc::scoped_refptr<MrlWebRTCPeer> peer = webrtc_peer_) peer->ClosePC();
  pending_ = 0;
  dc_state_ = webrtc::DataChannelInterface::kClosed;
  qoe_video_state_ = true;
  audio_seq_ = 0;
  video_seq_ = 0;
  profile_seq_ = 0;
  // The probe is identified by its address, so it has to be stopped before the address is cleared.
  // Clearing it also makes a second reset skip StopProbe.
  if (mtr_manager_ && !media_server_ip_.empty()) {
    mtr_manager_->StopProbe(media_server_ip_, stream_id_);
  }
  media_server_ip_.clear();
}

void MrlStream::UnPublish() {
  if (!config_->is_local) {
    ZLOG(LS_ERROR) << "no local stream";
    return;
  }
  if (StoppedOrDestroyed()) return;
  // Stopped before the reset, so that callbacks run by the close see a finished stream:
  // OnStreamRemoved then does its cleanup and OnSdpCreated drops a late offer.
  UpdateStreamState(MrlStreamState::kStop);
  STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", connection_id_: " << connection_id_
                      << ", unpublish internal";
  ResetConnection();
  if (stream_observer_ && !Muted()) stream_observer_->OnStopStreamConnect(stream_id_, true);
  LogEvent(MrlStreamEvent::kUnPublish);
  if (action_utils_) {
    Json::Value options(Json::objectValue);
    options["stream"] = stream_id_;
    ReportAction("unpublish", options);
    // The same object is reused, so the second action carries both "stream" and "flow".
    options["flow"] = 1;
    ReportAction("mediaChannelDisconnect", options);
  }
}

// Counterpart of UnPublish for a remote stream: it passes false to the observer and sends a single
// action, which also names the remote user.
void MrlStream::UnSubscribe() {
  if (config_->is_local) {
    ZLOG(LS_ERROR) << "is local stream";
    return;
  }
  if (StoppedOrDestroyed()) return;
  UpdateStreamState(MrlStreamState::kStop);
  STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", connection_id_: " << connection_id_
                      << ", unsubscribe internal";
  ResetConnection();
  if (stream_observer_ && !Muted()) stream_observer_->OnStopStreamConnect(stream_id_, false);
  LogEvent(MrlStreamEvent::kUnSubscribe);
  if (action_utils_) {
    Json::Value options(Json::objectValue);
    options["remote_id"] = user_id_;
    options["stream"] = stream_id_;
    ReportAction("unsubscribe", options);
  }
}

void MrlStream::OnMediaStreamAdded(rtc::scoped_refptr<webrtc::MediaStreamInterface> stream) {
  (void)stream;
  // A remote stream logs this event in OnPeerStateChanged, once it is connected.
  if (config_->is_local) LogEvent(MrlStreamEvent::kStreamAdded);
  if (!webrtc_peer_) return;
  // Tracks exist only from here on, so enable settings made earlier are applied to them now.
  if (webrtc_peer_->HasAudioTrack()) {
    webrtc_peer_->GetAudioTrack()->set_enabled(config_->audio_enable);
  }
  if (webrtc_peer_->HasVideoTrack()) {
    AttachVideoSinks();
    webrtc_peer_->GetVideoTrack()->set_enabled(config_->video_enable);
  }
}

void MrlStream::OnStreamRemoved() {
  STREAM_LOG(LS_INFO) << ", stream_id: " << stream_id_;
  if (!StoppedOrDestroyed()) {
    ZLOG(LS_INFO) << "stream is not stop, skip remove stream";
    return;
  }
  LogEvent(MrlStreamEvent::kStreamRemoved);
  ClearSink();
  // Lets the next connection announce its tracks afresh.
  added_notified_ = false;
  if (!config_->is_local && webrtc_peer_) {
    const MrlMediaConfig* media = config_->media_config.get();
    if (webrtc_peer_->HasAudioTrack()) NotifyAudioAvailable(media && media->source_audio_enable);
    if (webrtc_peer_->HasVideoTrack()) NotifyVideoAvailable(media && media->source_video_enable);
  }
}

// Stops local and remote streams alike, but unlike UnPublish and UnSubscribe it neither tells the
// observer of the stop nor sends an action.
void MrlStream::Close() {
  if (StoppedOrDestroyed()) return;
  UpdateStreamState(MrlStreamState::kStop);
  STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", connection_id_: " << connection_id_
                      << ", close";
  // Cleared before the reset, so that an OnStreamRemoved raised by the close of a remote stream
  // reports its audio and video as unavailable.
  if (config_->media_config) {
    config_->media_config->source_audio_enable = false;
    config_->media_config->source_video_enable = false;
  }
  ResetConnection();
  LogEvent(MrlStreamEvent::kClose);
}

// Final and callable more than once; later calls return at the first line. An active stream is
// stopped through Close first, while for one already stopped that step does nothing.
void MrlStream::Destroy() {
  if (destroyed_) return;
  STREAM_LOG(LS_INFO) << "user_id: " << user_id_ << ", stream_id: " << stream_id_;
  StopGetStatus();
  Close();
  if (webrtc_peer_) {
    if (config_->is_local) {
      rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source = webrtc_peer_->GetVideoSource();
      // Takes the video processor off the source, which may be referenced elsewhere and live on
      // after this stream.
      if (source) source->SetVideoProcessor(false, nullptr);
      UnPreview();
    }
    webrtc_peer_->Close();
  }
  // Must come after Close, which returns at once for a destroyed stream and would skip the reset.
  destroyed_ = true;
  LogEvent(MrlStreamEvent::kDestroy);
  // Queued GetStats tasks hold a bare pointer to this stream, so they are dropped here and not
  // left to run later.
  invoker_->Clear();
  if (hooks_) hooks_->Detach();
  encoded_hooks_ = webrtc::CustomEncodedDataDependencies();
  SetWebRTCPeer(nullptr);
}

void MrlStream::GetStats(webrtc::StatsObserver* observer) {
  // The status report manager asks from its own thread.
  if (!invoker_->IsCurrent()) {
    // The reference keeps the observer alive until the task has run. The task calls GetStats
    // again, this time on the stream's thread, and so goes past this branch.
    rtc::scoped_refptr<webrtc::StatsObserver> keep(observer);
    invoker_->AsyncInvoke(RTC_FROM_HERE, [this, keep]() { GetStats(keep.get()); });
    return;
  }
  // Tested only on the stream's own thread, so a request that was queued before the peer went away
  // ends here without asking for statistics.
  if (destroyed_ || !webrtc_peer_) return;
  webrtc_peer_->GetStats(observer);
}

#undef STREAM_LOG

}  // namespace zelk
