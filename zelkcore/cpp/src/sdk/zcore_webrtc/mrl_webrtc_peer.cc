/*
 * Runs one WebRTC connection, sending or receiving, and reports its progress through signals.
 * CreateStream builds a wrapper around the platform connection and asks for an offer; the answer
 * comes in through ProcessSdpDescription, passes the host resolver and reaches the wrapper. Events
 * of the wrapper are matched against the current connection id before they are raised again. A
 * data channel carries requests from the media server, which are decoded on the owner thread and
 * turned into signals or calls on the wrapper. The local stream and the connection have separate
 * lifetimes, and the removal of the stream is signalled when both are gone.
 */
#include "sdk/zcore_webrtc/mrl_webrtc_peer.h"

#include <algorithm>
#include <utility>

#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_webrtc/mrl_dts_message.h"
#include "sdk/zcore_webrtc/mrl_sdp_host_resolver.h"
#include "sdk/zcore_webrtc/mrl_video_track_source.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

namespace zelk {

rtc::scoped_refptr<MrlWebRTCPeer> MrlWebRTCPeer::Create(bool is_local) {
  return rtc::scoped_refptr<MrlWebRTCPeer>(new rtc::RefCountedObject<MrlWebRTCPeer>(is_local));
}

// The creating thread becomes the owner for good: callbacks from other threads are posted to it.
// Creating the peer on a thread without an rtc::Thread fails the check below.
MrlWebRTCPeer::MrlWebRTCPeer(bool is_local)
    : owned_thread_(rtc::Thread::Current()), is_local_(is_local) {
  RTC_CHECK(owned_thread_) << "MrlWebRTCPeer needs an rtc::Thread";
  ZLOG(LS_INFO) << "owned_thread name:" << owned_thread_->name();
  invoker_ = std::make_unique<MrlInvokerHelper>(owned_thread_, "MrlWebRTCPeer");
}

MrlWebRTCPeer::~MrlWebRTCPeer() {
  ZLOG(LS_INFO) << "~MrlWebRTCPeer";
  // Unregistering waits out a platform callback in progress, so none runs
  // into the invoker once it is gone.
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
  {
    // The channel is moved out under the lock but unregistered outside it. OnMessage and
    // OnStateChange take the same lock, so waiting for them while holding it would deadlock.
    webrtc::MutexLock lock(&channel_mu_);
    channel = std::move(data_channel_);
    data_channel_ = nullptr;
  }
  if (channel) channel->UnregisterObserver();
  channel = nullptr;
  // The wrapper's signals are cut before the invoker goes, because several of the relays post
  // through it.
  if (mrl_peer_connection_) DisconnectWrapper(mrl_peer_connection_.get());
  mrl_peer_connection_ = nullptr;
  dns_resolver_.reset();
  video_track_ = nullptr;
  audio_track_ = nullptr;
  video_source_ = nullptr;
  audio_source_ = nullptr;
  media_stream_ = nullptr;
  // Pending tasks hold a bare pointer to this peer, so they must be dropped here, before the
  // members are destroyed.
  invoker_.reset();
}

template <class F>
void MrlWebRTCPeer::PostToOwner(const rtc::Location& from, F&& f) {
  // No reference is taken here: a callback may race with the last release.
  // The destructor disconnects every source first, then drops the invoker
  // and with it every task still pending.
  invoker_->AsyncInvoke(from, std::forward<F>(f));
}

void MrlWebRTCPeer::EmitError(int code, const std::string& message) {
  MrlError error;
  error.code = code;
  error.message = message;
  SignalPeerError(error);
}

// Keeps events of an earlier negotiation from being reported as those of the current one. Relays
// that change thread call it after the change, since the id may be replaced while the task waits.
bool MrlWebRTCPeer::IdMatches(const std::string& id) {
  if (id == connection_id_) return true;
  ZLOG(LS_WARNING) << "connection id no match: want[" << connection_id_ << "], real[" << id
                   << "]";
  return false;
}

void MrlWebRTCPeer::StartLocalSource(bool has_audio, bool has_video, bool audio_processing,
                                     const std::map<std::string, std::string>& audio_options) {
  // A second start is ignored as long as the stream is held; StopLocalSource has to clear it
  // first.
  if (media_stream_) {
    ZLOG(LS_WARNING) << "media_stream already set";
    return;
  }
  ZcoreGlobalRtcResource* resource = ZcoreGlobalRtcResource::Instance(false);
  if (!resource) {
    ZLOG(LS_ERROR) << "global_rtc_resource is nullptr";
    return;
  }
  audio_source_ = resource->CreateAudioSource(audio_processing, audio_options);
  media_stream_ = resource->CreateLocalMediaStream();
  if (!media_stream_) {
    ZLOG(LS_ERROR) << "media_stream is nullptr";
    return;
  }
  if (has_audio) {
    rtc::scoped_refptr<webrtc::AudioTrackInterface> track =
        resource->CreateAudioTrack(audio_source_.get(), "");
    if (track) media_stream_->AddTrack(track.get());
  }
  if (has_video) {
    // A source from an earlier ReplaceVideoTrack is used again, because StopLocalSource does not
    // clear it. The placeholder is made only when there is none.
    if (!video_source_) video_source_ = MrlVideoTrackSource::Create();
    rtc::scoped_refptr<webrtc::VideoTrackInterface> track =
        resource->CreateVideoTrack(video_source_.get(), "");
    if (track) media_stream_->AddTrack(track.get());
  }
  // The tracks are read back from the stream, so a kind that was not requested or could not be
  // created ends up as null.
  webrtc::VideoTrackVector videos = media_stream_->GetVideoTracks();
  webrtc::AudioTrackVector audios = media_stream_->GetAudioTracks();
  video_track_ = videos.empty() ? nullptr : videos.front();
  audio_track_ = audios.empty() ? nullptr : audios.front();
  // Raised last, so that a listener already finds the track members set.
  SignalMediaStreamReady(media_stream_);
}

void MrlWebRTCPeer::StopLocalSource() {
  if (!media_stream_) {
    ZLOG(LS_WARNING) << "media_stream is nullptr";
    return;
  }
  media_stream_ = nullptr;
  // The removal is signalled by whichever ends last, the local stream or the connection. If a
  // connection is still open here, ClosePC raises the signal later.
  if (!mrl_peer_connection_) SignalStreamRemoved();
}

// Every signal connected here needs its counterpart in DisconnectWrapper, or a wrapper that
// outlives this peer could call into a destroyed object.
void MrlWebRTCPeer::ConnectWrapper(MrlPeerConnection* pc) {
  pc->SignalAddedRemoteStream.connect(this, &MrlWebRTCPeer::OnAddedRemoteStream);
  pc->SignalPeerConnectionChanged.connect(this, &MrlWebRTCPeer::OnPeerConnectionChanged);
  pc->SignalPeerSdpCreated.connect(this, &MrlWebRTCPeer::OnPeerSdpCreated);
  pc->SignalPeerError.connect(this, &MrlWebRTCPeer::OnPeerError);
  pc->SignalRecvSEIMsg.connect(this, &MrlWebRTCPeer::OnRecvSEIMsg);
  pc->SignalFirstVideoFrame.connect(this, &MrlWebRTCPeer::OnFirstVideoFrame);
  pc->SignalFirstAudioFrame.connect(this, &MrlWebRTCPeer::OnFirstAudioFrame);
  pc->SignalSendFirstLocalVideoFrame.connect(this, &MrlWebRTCPeer::OnSendFirstLocalVideoFrame);
  pc->SignalSendFirstLocalAudioFrame.connect(this, &MrlWebRTCPeer::OnSendFirstLocalAudioFrame);
  pc->SignalVideoSwitch.connect(this, &MrlWebRTCPeer::OnVideoSwitch);
  pc->SignalSimulcastSwitch.connect(this, &MrlWebRTCPeer::OnSimulcastSwitch);
}

// Cuts only this peer's connections to the wrapper, leaving other listeners of the same signals in
// place.
void MrlWebRTCPeer::DisconnectWrapper(MrlPeerConnection* pc) {
  pc->SignalAddedRemoteStream.disconnect(this);
  pc->SignalPeerConnectionChanged.disconnect(this);
  pc->SignalPeerSdpCreated.disconnect(this);
  pc->SignalPeerError.disconnect(this);
  pc->SignalRecvSEIMsg.disconnect(this);
  pc->SignalFirstVideoFrame.disconnect(this);
  pc->SignalFirstAudioFrame.disconnect(this);
  pc->SignalSendFirstLocalVideoFrame.disconnect(this);
  pc->SignalSendFirstLocalAudioFrame.disconnect(this);
  pc->SignalVideoSwitch.disconnect(this);
  pc->SignalSimulcastSwitch.disconnect(this);
}

void MrlWebRTCPeer::CreateStream(const std::string& connection_id, bool has_audio, bool has_video,
                                 rtc::scoped_refptr<MrlMediaConfig> media_config, bool is_local,
                                 bool enable_data_channel,
                                 const webrtc::CustomEncodedDataDependencies& hooks,
                                 webrtc::StreamStatisticsObserver* statistics_observer) {
  ZLOG(LS_INFO) << "CreateStream with connection_id: " << connection_id;
  // A negotiation still open ends before the next one starts; its events
  // carry the old id and are dropped.
  ReleaseWrapper();
  // The new id is set after the release, because a closed event raised during the release clears
  // connection_id_ and would otherwise wipe the new one.
  connection_id_ = connection_id;
  // A missing config is replaced by a default one, as the DTLS setting and the layer list are read
  // from it below.
  if (!media_config) media_config = new rtc::RefCountedObject<MrlMediaConfig>();
  rtc::scoped_refptr<MrlPeerConnection> pc =
      MrlPeerConnection::Create(connection_id, media_config, has_audio, has_video, is_local);
  if (!pc) {
    ZLOG(LS_ERROR) << "mrl_pc is nullptr!";
    EmitError(kErrorPeer, "mrl_pc is nullptr!");
    return;
  }
  // The signals are connected before Init, so that an error raised inside it already reaches the
  // listeners.
  ConnectWrapper(pc.get());
  mrl_peer_connection_ = pc;

  ZcoreGlobalRtcResource* resource = ZcoreGlobalRtcResource::Instance(false);
  if (!resource) {
    ZLOG(LS_ERROR) << "global_rtc_resource is nullptr";
    // The stream would otherwise wait for an offer that never comes.
    EmitError(kErrorPeer, "global_rtc_resource is nullptr");
    return;
  }
  webrtc::PeerConnectionInterface::RTCConfiguration config =
      ZcoreGlobalRtcResource::CreateRTCConfiguration(media_config->enable_dtls_srtp);
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> platform_pc =
      resource->CreatePeerConnection(config, pc.get());
  // A null connection makes the wrapper raise its error (relayed as 769).
  pc->Init(platform_pc, statistics_observer, hooks, config.sdp_semantics);
  if (!platform_pc) {
    ZLOG(LS_ERROR) << "pc is nullptr!";
    return;
  }
  // Tracks and data channel are added before the offer is created, since an offer describes only
  // what the connection holds at that moment. A sender therefore calls StartLocalSource before
  // CreateStream.
  if (is_local) pc->AddLocalStream(media_stream_);
  if (enable_data_channel) CreateDataChannel();
  int layers = 1;
  // An empty layer list still counts as one layer, and three layers are offered as 3. A receiver
  // stays at 1.
  if (is_local) layers = std::max<int>(1, static_cast<int>(media_config->layers.size()));
  pc->CreateOffer(ZcoreGlobalRtcResource::CreateOfferOptions(is_local, layers));
}

void MrlWebRTCPeer::ProcessSdpDescription(const std::string& sdp) {
  if (!mrl_peer_connection_) {
    ZLOG(LS_ERROR) << "current MrlWebRTCPeer not call CreateStream";
    EmitError(kErrorNoStream, "current MrlWebRTCPeer not call CreateStream");
    return;
  }
  // The resolver is made on the first description and reused until ReleaseWrapper drops it. It
  // hands the finished text to ApplyRemoteSdp, or a message to EmitError. Its callbacks hold a
  // bare pointer to this peer, which owns the resolver and resets it in the destructor.
  if (!dns_resolver_) {
    dns_resolver_ = std::make_unique<MrlSdpHostResolver>(
        true, [this](const std::string& text) { ApplyRemoteSdp(text); },
        [this](const std::string& message) { EmitError(kErrorPeer, message); });
  }
  dns_resolver_->Process(sdp);
}

size_t MrlWebRTCPeer::sdps_pending() const { return dns_resolver_ ? dns_resolver_->pending() : 0; }

void MrlWebRTCPeer::ApplyRemoteSdp(const std::string& sdp) {
  // The check in ProcessSdpDescription holds only at the time of that call, so it is repeated when
  // the resolver hands back the text.
  if (!mrl_peer_connection_) {
    ZLOG(LS_ERROR) << "mrl_peer_connection is nullptr";
    return;
  }
  mrl_peer_connection_->ProcessSdpDescription(sdp);
}

// Shared teardown for a new CreateStream and for ClosePC. It leaves the local stream alone, so a
// sender can negotiate again with the same tracks.
void MrlWebRTCPeer::ReleaseWrapper() {
  if (!mrl_peer_connection_) return;
  CloseDataChannel();
  // The member is emptied before the wrapper is closed. A listener that calls ClosePC in response
  // to the closing then finds nothing to release and returns, while the local reference keeps the
  // wrapper alive.
  rtc::scoped_refptr<MrlPeerConnection> pc = std::move(mrl_peer_connection_);
  mrl_peer_connection_ = nullptr;
  // Closing comes before disconnecting, so a closed state raised by the wrapper during this call
  // can still reach OnPeerConnectionChanged.
  pc->Close();
  DisconnectWrapper(pc.get());
  dns_resolver_.reset();
}

void MrlWebRTCPeer::ClosePC() {
  if (!mrl_peer_connection_) return;
  ZLOG(LS_INFO) << "ClosePC " << connection_id_;
  ReleaseWrapper();
  // With a local stream still held, the signal is left to StopLocalSource. A receiver never sets
  // media_stream_, so for it the signal is raised here.
  if (!media_stream_) SignalStreamRemoved();
}

// Final shutdown: after it, listeners must connect again to hear anything. The connection is
// closed and the invoker flushed while they are still attached, so the closing events are not
// lost.
void MrlWebRTCPeer::Close() {
  ZLOG(LS_INFO) << "Close";
  ClosePC();
  invoker_->Flush();
  // These are the peer's own outward signals, several of them named like those of the wrapper. A
  // signal added to this class belongs in this list too.
  SignalMediaStreamReady.disconnect_all();
  SignalStreamRemoved.disconnect_all();
  SignalSdpCreated.disconnect_all();
  SignalConnectionChanged.disconnect_all();
  SignalPeerError.disconnect_all();
  SignalSEIMsg.disconnect_all();
  SignalFirstVideoFrame.disconnect_all();
  SignalFirstAudioFrame.disconnect_all();
  SignalSendFirstLocalVideoFrame.disconnect_all();
  SignalSendFirstLocalAudioFrame.disconnect_all();
  SignalVideoTrackReplaced.disconnect_all();
  SignalAudioTrackReplaced.disconnect_all();
  SignalVideoSwitch.disconnect_all();
  SignalSimulcastSwitch.disconnect_all();
  SignalChangeStreamRole.disconnect_all();
  SignalDataChannelState.disconnect_all();
}

void MrlWebRTCPeer::ReplaceVideoTrack(
    rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source) {
  if (!media_stream_) {
    ZLOG(LS_ERROR) << "media_stream is nullptr";
    return;
  }
  ZcoreGlobalRtcResource* resource = ZcoreGlobalRtcResource::Instance(false);
  if (!resource) {
    ZLOG(LS_ERROR) << "global_rtc_resource is nullptr";
    return;
  }
  webrtc::VideoTrackVector videos = media_stream_->GetVideoTracks();
  if (videos.empty()) {
    ZLOG(LS_ERROR) << "video_track_vector is empty";
    return;
  }
  rtc::scoped_refptr<webrtc::VideoTrackInterface> old_track = videos.front();
  // The new track takes over the id of the old one, so the stream's video track keeps its identity
  // when the source changes.
  std::string track_id = old_track->id();
  // The old track leaves first because both carry the same id, by which a stream tells its tracks
  // apart.
  media_stream_->RemoveTrack(old_track.get());
  video_source_ = source;
  video_track_ = resource->CreateVideoTrack(video_source_.get(), track_id);
  bool ok = false;
  if (video_track_) {
    if (mrl_peer_connection_) {
      media_stream_->AddTrack(video_track_.get());
      // With a connection, success is what the wrapper reports; without one, it is whether the
      // stream accepted the track.
      ok = mrl_peer_connection_->ReplaceVideoTrack(video_track_);
    } else {
      ok = media_stream_->AddTrack(video_track_.get());
    }
  }
  if (ok) {
    SignalVideoTrackReplaced();
  } else {
    ZLOG(LS_ERROR) << "media stream replace video track failed";
  }
}

// ---- the media-server channel ----

void MrlWebRTCPeer::CreateDataChannel() {
  // Runs from CreateStream once the wrapper is set and initialised, and uses it without a check. A
  // failure here is only logged, and the negotiation goes on without a channel.
  webrtc::DataChannelInit init;
  init.reliable = true;
  init.ordered = true;
  std::string label = connection_id_ + kDtsLabelSuffix;
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel =
      mrl_peer_connection_->CreateDataChannel(label, &init);
  if (!channel) {
    ZLOG(LS_ERROR) << "Failed to create data channel!";
    return;
  }
  {
    webrtc::MutexLock lock(&channel_mu_);
    data_channel_ = channel;
    // Request ids start again at 0 for each new channel.
    dts_id_ = 0;
  }
  // The observer is registered after data_channel_ is set, so its callbacks find the channel, and
  // outside the lock, which those callbacks take themselves.
  channel->RegisterObserver(this);
  ZLOG(LS_INFO) << "Success to create data channel named " << label;
}

// Returns a counted reference taken under the lock. The caller can go on using the channel even if
// CloseDataChannel empties the member meanwhile.
rtc::scoped_refptr<webrtc::DataChannelInterface> MrlWebRTCPeer::data_channel() const {
  webrtc::MutexLock lock(&channel_mu_);
  return data_channel_;
}

void MrlWebRTCPeer::DataChannelSend(const std::string& method, const Json::Value& params) {
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel = data_channel();
  if (!channel) {
    ZLOG(LS_WARNING) << "data_channel_ is nullptr";
    return;
  }
  std::string text = BuildDtsRequest(method, params, dts_id_);
  // The id advances whether or not the send succeeds, so a failed request does not share its id
  // with the next one.
  ++dts_id_;
  bool sent = channel->Send(webrtc::DataBuffer(text));
  ZLOG_REPORT(LS_INFO, rtc::GetStreamLogModule(is_local_), rtc::kLogTypeKernal)
      << "dcName: " << channel->label() << ", send msg[" << text << "], result: " << (sent ? 1 : 0);
}

void MrlWebRTCPeer::CloseDataChannel() {
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
  {
    webrtc::MutexLock lock(&channel_mu_);
    channel = std::move(data_channel_);
    data_channel_ = nullptr;
  }
  dts_id_ = 0;
  if (!channel) return;
  ZLOG(LS_INFO) << "Close data channel :" << channel->label();
  // The observer is removed before the channel is closed, so closing it from this side raises no
  // SignalDataChannelState.
  channel->UnregisterObserver();
  channel->Close();
}

// Filters what arrives on the channel and passes only well-formed requests to the owner thread.
// Binary data and malformed texts end here with a warning.
void MrlWebRTCPeer::OnMessage(const webrtc::DataBuffer& buffer) {
  std::string label;
  {
    webrtc::MutexLock lock(&channel_mu_);
    // The label serves the log lines only, and stays empty if the channel has already been taken
    // away.
    if (data_channel_) label = data_channel_->label();
  }
  std::string text = buffer.data.ToString();
  if (buffer.binary) {
    ZLOG(LS_WARNING) << "message data is binary, data: " << text;
    return;
  }
  MrlDtsIncoming in = ParseDtsMessage(text);
  switch (in.status) {
    case MrlDtsIncoming::kNotJson:
      ZLOG(LS_WARNING) << "message format wrong";
      return;
    case MrlDtsIncoming::kNoJsonRpc:
      ZLOG(LS_WARNING) << "message has no key jsonrpc, data: " << text;
      return;
    case MrlDtsIncoming::kInvalid:
      ZLOG(LS_WARNING) << "dcName: " << label << ", message is unvalid. " << text;
      return;
    // Responses are logged and not matched with the ids that DataChannelSend gave out.
    case MrlDtsIncoming::kResponse:
      ZLOG(LS_INFO) << "dcName: " << label << ", receive msg: " << text;
      return;
    case MrlDtsIncoming::kRequest:
      break;
  }
  // Quality figures arrive often: not every one is worth a line.
  if (in.method != "publisherQos") {
    ZLOG(LS_INFO) << "dcName: " << label << ", receive msg: " << text;
  }
  // Method and parameters are copied into the task, because it may run after this call and its
  // locals are gone.
  std::string method = in.method;
  Json::Value params = in.params;
  PostToOwner(RTC_FROM_HERE, [this, method, params]() { HandleServerRequest(method, params); });
}

// Runs on the owner thread. Commands for the encoder go through the forwarders at the end, so one
// that arrives after the wrapper is released is dropped with a warning.
void MrlWebRTCPeer::HandleServerRequest(const std::string& method, const Json::Value& params) {
  MrlDtsCommand cmd = DecodeDtsCommand(method, params);
  switch (cmd.type) {
    case MrlDtsCommand::kNone:
      break;
    case MrlDtsCommand::kVideoSwitch:
      // A switch asked for by the server carries the fixed type 1, while OnVideoSwitch passes on
      // the type given by the wrapper.
      SignalVideoSwitch(cmd.enable, 1);
      break;
    case MrlDtsCommand::kRemoteBitrate:
      // The unsigned value is capped before the cast: 3000000000 becomes 2147483647, where a plain
      // cast would give a negative bitrate.
      UpdateRemoteExpectBitrate(static_cast<int>(std::min<unsigned int>(cmd.bitrate, 0x7fffffff)));
      break;
    case MrlDtsCommand::kEnableEncoder:
      EnableVideoEncoder(cmd.enable, cmd.layer);
      break;
    case MrlDtsCommand::kPublisherQos:
      UpdatePublisherQos(cmd.rtt, cmd.loss);
      break;
    case MrlDtsCommand::kChangeRole:
      SignalChangeStreamRole(cmd.role);
      break;
  }
}

void MrlWebRTCPeer::OnStateChange() {
  rtc::scoped_refptr<webrtc::DataChannelInterface> channel = data_channel();
  if (!channel) {
    ZLOG(LS_WARNING) << "data_channel_ is nullptr";
    return;
  }
  webrtc::DataChannelInterface::DataState state = channel->state();
  ZLOG(LS_INFO) << "DC state changet to " << webrtc::DataChannelInterface::DataStateString(state)
                << ", dcName: " << channel->label();
  // kClosed is the last state of the enum, so this lets through the four known states and stops
  // any value beyond them.
  if (state > webrtc::DataChannelInterface::kClosed) return;
  if (!invoker_) {
    ZLOG(LS_WARNING) << " webrtc peer invoker is nullptr!";
    return;
  }
  // On the owner thread the signal is raised at once; from elsewhere it is posted.
  if (owned_thread_->IsCurrent()) {
    SignalDataChannelState(state);
    return;
  }
  // The state is captured by value, so listeners get the one seen at this change even if the
  // channel has moved on by then.
  PostToOwner(RTC_FROM_HERE, [this, state]() { SignalDataChannelState(state); });
}

// ---- relays of the wrapper ----

void MrlWebRTCPeer::OnAddedRemoteStream(const std::string& id,
                                        rtc::scoped_refptr<webrtc::MediaStreamInterface> stream) {
  // This relay and those for connection state, error and SDP run on the thread that raises them.
  // The relays from OnRecvSEIMsg onwards move to the owner thread first.
  if (!IdMatches(id)) return;
  ZLOG(LS_INFO) << "OnAddedRemoteStream, id: " << id;
  // A null stream leaves the tracks as they were but is still signalled, so listeners must accept
  // null.
  if (stream) {
    webrtc::VideoTrackVector videos = stream->GetVideoTracks();
    webrtc::AudioTrackVector audios = stream->GetAudioTracks();
    video_track_ = videos.empty() ? nullptr : videos.front();
    audio_track_ = audios.empty() ? nullptr : audios.front();
  }
  SignalMediaStreamReady(stream);
}

void MrlWebRTCPeer::OnPeerConnectionChanged(const std::string& id, ConnectionState state,
                                            const std::string& address) {
  // An old negotiation's state is dropped without a line.
  if (id != connection_id_) return;
  // Once closed, the id matches no further event of this negotiation. It is cleared before the
  // signal, so a listener that calls CreateStream in response keeps its new id.
  if (state == ConnectionState::kClosed) connection_id_.clear();
  ZLOG(LS_INFO) << "connect_id: " << id << ", state changed to: "
                << ConnectionStateName(static_cast<int>(state));
  SignalConnectionChanged(state, address);
}

void MrlWebRTCPeer::OnPeerError(const std::string& id, const std::string& error) {
  if (!IdMatches(id)) return;
  ZLOG(LS_INFO) << "get error for peer Id : " << id;
  // The wrapper gives only a text; the code is added here and is the same for all its errors.
  EmitError(kErrorPeer, error);
}

void MrlWebRTCPeer::OnPeerSdpCreated(const std::string& id, const std::string& sdp) {
  if (!IdMatches(id)) return;
  SignalSdpCreated(sdp);
}

void MrlWebRTCPeer::OnRecvSEIMsg(const std::string& id, const std::string& msg, int length) {
  // Called from another thread, the relay posts a call to itself with copied arguments. The second
  // pass finds itself on the owner thread and goes on to the id check.
  if (!owned_thread_->IsCurrent()) {
    PostToOwner(RTC_FROM_HERE, [this, id, msg, length]() { OnRecvSEIMsg(id, msg, length); });
    return;
  }
  if (!IdMatches(id)) return;
  SignalSEIMsg(msg, length);
}

void MrlWebRTCPeer::OnFirstVideoFrame(const std::string& id, int64_t time_ms,
                                      const webrtc::VideoFrame& frame) {
  if (!owned_thread_->IsCurrent()) {
    // The reference is good only during this call, so the task gets its own frame. Copying a
    // VideoFrame shares the reference-counted pixel buffer and does not duplicate the pixels.
    webrtc::VideoFrame copy = frame;
    PostToOwner(RTC_FROM_HERE,
                [this, id, time_ms, copy]() { OnFirstVideoFrame(id, time_ms, copy); });
    return;
  }
  if (!IdMatches(id)) return;
  SignalFirstVideoFrame(id, time_ms, frame);
}

void MrlWebRTCPeer::OnFirstAudioFrame(const std::string& id, int64_t time_ms) {
  if (!owned_thread_->IsCurrent()) {
    PostToOwner(RTC_FROM_HERE, [this, id, time_ms]() { OnFirstAudioFrame(id, time_ms); });
    return;
  }
  if (!IdMatches(id)) return;
  SignalFirstAudioFrame(id, time_ms);
}

void MrlWebRTCPeer::OnSendFirstLocalVideoFrame(const std::string& id, bool value) {
  if (!owned_thread_->IsCurrent()) {
    PostToOwner(RTC_FROM_HERE, [this, id, value]() { OnSendFirstLocalVideoFrame(id, value); });
    return;
  }
  // Checked only on the owner thread, where a task that waited through a new CreateStream is
  // recognised by its old id and dropped.
  if (!IdMatches(id)) return;
  SignalSendFirstLocalVideoFrame(value);
}

void MrlWebRTCPeer::OnSendFirstLocalAudioFrame(const std::string& id) {
  if (!owned_thread_->IsCurrent()) {
    PostToOwner(RTC_FROM_HERE, [this, id]() { OnSendFirstLocalAudioFrame(id); });
    return;
  }
  if (!IdMatches(id)) return;
  SignalSendFirstLocalAudioFrame();
}

void MrlWebRTCPeer::OnVideoSwitch(const std::string& id, bool enabled, int type) {
  if (!owned_thread_->IsCurrent()) {
    PostToOwner(RTC_FROM_HERE, [this, id, enabled, type]() { OnVideoSwitch(id, enabled, type); });
    return;
  }
  if (!IdMatches(id)) return;
  SignalVideoSwitch(enabled, type);
}

void MrlWebRTCPeer::OnSimulcastSwitch(const std::string& id, int layer, int type) {
  if (!owned_thread_->IsCurrent()) {
    PostToOwner(RTC_FROM_HERE, [this, id, layer, type]() { OnSimulcastSwitch(id, layer, type); });
    return;
  }
  if (!IdMatches(id)) return;
  SignalSimulcastSwitch(layer, type);
}

// ---- forwarders ----

#define WITH_WRAPPER(name)                                          \
  if (!mrl_peer_connection_) {                                      \
    ZLOG(LS_WARNING) << name << " mrl_peer_connection is nullptr"; \
    return;                                                         \
  }

// The check macro returns from the method that uses it, so it fits only methods without a result.
// Without a wrapper the call is dropped and not kept for the next connection.
void MrlWebRTCPeer::UpdateSenderEncParams() {
  WITH_WRAPPER("UpdateSenderEncParams");
  mrl_peer_connection_->UpdateSenderEncParams();
}

void MrlWebRTCPeer::UpdateSenderDegradationPreference() {
  WITH_WRAPPER("UpdateSenderDegradationPreference");
  mrl_peer_connection_->UpdateSenderDegradationPreference();
}

void MrlWebRTCPeer::SetUserVideoSvcEnable(bool enable) {
  WITH_WRAPPER("SetUserVideoSvcEnable");
  mrl_peer_connection_->SetUserVideoSvcEnable(enable);
}

int MrlWebRTCPeer::SendSEIMsg(const std::string& msg, int repeat_count) {
  // Written out because the method must return a value. The result 0 covers both a missing wrapper
  // and a failed send.
  if (!mrl_peer_connection_) {
    ZLOG(LS_WARNING) << "SendSEIMsg mrl_peer_connection is nullptr";
    return 0;
  }
  // The wrapper takes a zero-terminated text.
  std::string copy(msg.c_str());
  // The copy ends at the first zero byte, so a message of "ab", a zero byte and "cd" is sent as
  // "ab".
  return mrl_peer_connection_->SendSEIMsg(copy.c_str(), repeat_count) ? 1 : 0;
}

void MrlWebRTCPeer::SetVideoEncoderMirror(int mirror) {
  WITH_WRAPPER("SetVideoEncoderMirror");
  mrl_peer_connection_->SetVideoEncoderMirror(mirror);
}

void MrlWebRTCPeer::SetVideoEncoderRotation(int rotation) {
  WITH_WRAPPER("SetVideoEncoderRotation");
  mrl_peer_connection_->SetVideoEncoderRotation(rotation);
}

void MrlWebRTCPeer::SetStreamRole(int role) {
  WITH_WRAPPER("SetStreamRole");
  mrl_peer_connection_->SetStreamRole(role);
}

// Also reached from HandleServerRequest, which has already capped the bitrate to the range of int.
void MrlWebRTCPeer::UpdateRemoteExpectBitrate(int bitrate) {
  WITH_WRAPPER("UpdateRemoteExpectBitrate");
  mrl_peer_connection_->UpdateRemoteExpectBitrate(bitrate);
}

void MrlWebRTCPeer::EnableVideoEncoder(bool enable, int layer) {
  WITH_WRAPPER("EnableVideoEncoder");
  mrl_peer_connection_->EnableVideoEncoder(enable, layer);
}

void MrlWebRTCPeer::UpdatePublisherQos(int rtt, int loss) {
  WITH_WRAPPER("UpdatePublisherQos");
  mrl_peer_connection_->UpdatePublisherQos(rtt, loss);
}

void MrlWebRTCPeer::GetStats(webrtc::StatsObserver* observer) {
  // Without a wrapper the observer is not called at all, so a caller must not wait for its answer.
  WITH_WRAPPER("GetStats");
  mrl_peer_connection_->GetStats(observer, nullptr);
}

#undef WITH_WRAPPER

}  // namespace zelk
