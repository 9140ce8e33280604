// What the room-level client changes on a stream besides its negotiation:
// preview, enables, profile, role, video layers and rates, audio quality,
// encoder settings, sources, sinks, volume, SEI and the remote attributes.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_control/mrl_stream.h"
#include "sdk/zcore_webrtc/mrl_webrtc_peer.h"

namespace zelk {

namespace {

// Asks the source to rotate the pixels before delivery, so a sink can draw a frame without looking
// at its rotation value. AddSink and AttachVideoSinks use the same wants, so a sink gets the same
// kind of frames after a track swap.
rtc::VideoSinkWants SinkWants() {
  rtc::VideoSinkWants wants;
  wants.rotation_applied = true;
  return wants;
}

}  // namespace

#define STREAM_LOG(sev) ZLOG_REPORT(sev, rtc::GetStreamLogModule(config_->is_local), rtc::kLogTypeKernal)

// For a local stream this is its own switch; for a remote one it is what the publisher announced,
// kept in media_config. Without a media_config a remote stream counts as disabled.
bool MrlStream::IsAudioEnabled() const {
  if (config_->is_local) return config_->audio_enable;
  return config_->media_config && config_->media_config->source_audio_enable;
}

bool MrlStream::IsVideoEnabled() const {
  if (config_->is_local) return config_->video_enable;
  return config_->media_config && config_->media_config->source_video_enable;
}

// These getters return this side's own setting, for a remote stream too. A remote stream can
// therefore have GetAudioEnable() true while IsAudioEnabled() is false because the publisher
// muted.
bool MrlStream::GetAudioEnable() const { return config_->audio_enable; }
bool MrlStream::GetVideoEnable() const { return config_->video_enable; }
int MrlStream::GetVideoProfile() const { return config_->video_profile; }

bool MrlStream::HasAudio() const {
  if (config_->is_local) return config_->has_audio;
  return config_->media_config && config_->media_config->source_has_audio;
}

void MrlStream::Preview() {
  if (!config_->is_local) {
    ZLOG(LS_ERROR) << "not local stream";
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
  // A second call does nothing, so the local source is started once per preview.
  // SetOrUpdateVideoSource also reads this flag to choose between replacing the track and just
  // storing the source.
  if (previewing_) return;
  previewing_ = true;
  const MrlMediaConfig* media = config_->media_config.get();
  // Without a media_config the source starts with audio processing on and no extra options.
  webrtc_peer_->StartLocalSource(config_->has_audio, config_->has_video,
                                 media ? media->audio_processing : true,
                                 media ? media->audio_options
                                       : std::map<std::string, std::string>());
  LogEvent(MrlStreamEvent::kPreview);
}

// Ends what Preview started. The stream must be stopped first, because the local source also feeds
// what is being published.
void MrlStream::UnPreview() {
  if (!config_->is_local) {
    ZLOG(LS_ERROR) << "no local stream";
    return;
  }
  if (!webrtc_peer_) {
    ZLOG(LS_ERROR) << "webrtc_peer is nullptr";
    return;
  }
  // Runs ahead of the checks below, so the sinks are gone even when the call is then refused
  // because the stream still runs; they have to be added again to show the picture.
  ClearSink();
  if (!StoppedOrDestroyed()) {
    ZLOG(LS_WARNING) << "stream need stop before, unpreview failed";
    return;
  }
  if (!previewing_) {
    ZLOG(LS_INFO) << "already unpreview";
    return;
  }
  previewing_ = false;
  LogEvent(MrlStreamEvent::kUnPreview);
  webrtc_peer_->StopLocalSource();
}

// Changes the local state first, then deals with the server according to pending_. With
// kPendingAnswer set the change is told at once; with only kPendingOffer it is noted for later;
// with neither it stays in the config.
void MrlStream::EnableAudio(bool enable) {
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  // Ensures that each step of audio_seq_ stands for exactly one flip of the value. FallbackControl
  // relies on this when it undoes a refused change by negating it.
  if (config_->audio_enable == enable) return;
  STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", connection_id_: " << connection_id_
                      << ", enable audio track internal: " << (enable ? 1 : 0);
  config_->audio_enable = enable;
  // For a local stream the source state in media_config mirrors the switch, so the two must change
  // together, here and in FallbackControl.
  if (config_->is_local && config_->media_config) config_->media_config->source_audio_enable = enable;
  ++audio_seq_;
  // Takes effect locally without waiting for the server; a refusal is undone through
  // FallbackControl.
  if (webrtc_peer_ && webrtc_peer_->HasAudioTrack()) webrtc_peer_->GetAudioTrack()->set_enabled(enable);
  if (pending_ & kPendingAnswer) {
    if (stream_observer_ && !Muted()) {
      stream_observer_->OnControlStream(user_id_, stream_id_, config_->stream_type, enable,
                                        config_->video_enable, config_->video_profile, true, false,
                                        false, audio_seq_, video_seq_, profile_seq_);
    }
  } else if (pending_ & kPendingOffer) {
    pending_ |= kPendingAudio;
    ZLOG(LS_INFO) << "wait HAS_ANSWER";
  }
}

// Works like EnableAudio, with one more case: while the media server holds a local stream's video
// off, the change is kept back.
void MrlStream::EnableVideo(bool enable) {
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  if (config_->video_enable == enable) return;
  STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", connection_id_: " << connection_id_
                      << ", enable video track internal: " << (enable ? 1 : 0);
  config_->video_enable = enable;
  if (config_->is_local && config_->media_config) config_->media_config->source_video_enable = enable;
  // Advanced even when the change is held back below, so a late refusal of an older video change
  // no longer matches and cannot undo this one.
  ++video_seq_;
  if (webrtc_peer_ && webrtc_peer_->HasVideoTrack()) webrtc_peer_->GetVideoTrack()->set_enabled(enable);
  if (pending_ & kPendingAnswer) {
    if (config_->is_local && !qoe_video_state_) {
      // OnVideoSwitch sends the held change on the server's next switch, using the config of that
      // moment. Turning video off and on again meanwhile leaves the bit set, so the final state is
      // still told as a change.
      pending_ |= kPendingQoeVideo;
      ZLOG(LS_INFO) << "QOE video switch to false";
      return;
    }
    if (stream_observer_ && !Muted()) {
      stream_observer_->OnControlStream(user_id_, stream_id_, config_->stream_type,
                                        config_->audio_enable, enable, config_->video_profile,
                                        false, true, false, audio_seq_, video_seq_, profile_seq_);
    }
  } else if (pending_ & kPendingOffer) {
    pending_ |= kPendingVideo;
    ZLOG(LS_INFO) << "wait HAS_ANSWER";
  }
}

// Chooses which video profile of a remote stream to receive. The choice is stored and profile_seq_
// advances in any state, but a message goes out only once kPendingAnswer is set.
void MrlStream::ToggleVideoStream(int profile, bool force) {
  if (config_->is_local) {
    ZLOG(LS_ERROR) << "is local stream";
    return;
  }
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", toggle video stream: " << profile;
  if (profile == config_->video_profile) return;
  // Profile 0 needs at least two simulcast layers unless forced. With simulcast 1 and force false
  // the call ends here, with video_profile and profile_seq_ unchanged. An unknown media_config
  // does not block it.
  if (profile == 0 && !force && config_->media_config && config_->media_config->simulcast < 2) {
    STREAM_LOG(LS_WARNING) << "stream simulcast: " << config_->media_config->simulcast;
    return;
  }
  config_->video_profile = profile;
  ++profile_seq_;
  // Tested before the pending bits: a stopped stream keeps the new profile in its config and
  // neither sends nor queues a message.
  if (state_ == MrlStreamState::kStop) {
    ZLOG(LS_INFO) << "stream already stop";
  } else if (pending_ & kPendingAnswer) {
    if (stream_observer_ && !Muted()) {
      stream_observer_->OnControlStream(user_id_, stream_id_, config_->stream_type,
                                        config_->audio_enable, config_->video_enable, profile,
                                        false, false, true, audio_seq_, video_seq_, profile_seq_);
    }
  } else if (pending_ & kPendingOffer) {
    pending_ |= kPendingProfile;
    ZLOG(LS_INFO) << "wait HAS_ANSWER";
  }
}

// Undoes changes that the server refused. A value is rolled back only if its counter is still the
// one sent: if audio was changed at 4 and again at 5, a refusal of 4 is ignored, because the user
// has moved on.
bool MrlStream::FallbackControl(bool audio_failed, bool video_failed, bool profile_failed,
                                int audio_seq, int video_seq, int profile_seq) {
  if (StoppedOrDestroyed()) return false;
  if (audio_failed && audio_seq == audio_seq_) {
    // Negating restores the earlier value, since a matching counter means that no flip came after
    // the refused one. The counter itself is not advanced, so hand in each refusal once: a second
    // call with the same number would flip the value again.
    bool enable = !config_->audio_enable;
    config_->audio_enable = enable;
    if (config_->is_local && config_->media_config) config_->media_config->source_audio_enable = enable;
    STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", enable audio fallback: " << (enable ? 1 : 0);
    if (webrtc_peer_ && webrtc_peer_->HasAudioTrack()) webrtc_peer_->GetAudioTrack()->set_enabled(enable);
  }
  if (video_failed && video_seq == video_seq_) {
    bool enable = !config_->video_enable;
    config_->video_enable = enable;
    if (config_->is_local && config_->media_config) config_->media_config->source_video_enable = enable;
    STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", enable video fallback: " << (enable ? 1 : 0);
    if (webrtc_peer_ && webrtc_peer_->HasVideoTrack()) webrtc_peer_->GetVideoTrack()->set_enabled(enable);
  }
  if (profile_failed && profile_seq == profile_seq_) {
    // Goes back between profiles 0 and 1 only: a refused 1 becomes 0, and a refused value other
    // than 1 becomes 1.
    config_->video_profile = config_->video_profile != 1 ? 1 : 0;
    STREAM_LOG(LS_INFO) << "stream: " << stream_id_
                        << ", change video profile fallback: " << config_->video_profile;
  }
  // True means only that the stream was running and the refusal was looked at, not that something
  // was rolled back.
  return true;
}

// The role is stored and given to the peer even on a stopped stream; only the message to the
// server depends on the stream running.
void MrlStream::SetStreamRole(int role) {
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  if (role == config_->stream_role) return;
  STREAM_LOG(LS_INFO) << "user_id: " << user_id_ << "stream_id: " << stream_id_
                      << ", stream_role: " << role;
  config_->stream_role = role;
  if (webrtc_peer_) webrtc_peer_->SetStreamRole(role);
  if (StoppedOrDestroyed()) return;
  // The message travels over the data channel. If that is not open yet, the bit makes
  // OnDataChannelStateChanged send it on opening.
  if (dc_state_ == webrtc::DataChannelInterface::kOpen) {
    ChangeStreamRole();
  } else if (pending_ & kPendingOffer) {
    pending_ |= kPendingRole;
    ZLOG(LS_INFO) << "wait dc state open";
  }
}

// Takes the role from the config when it is sent, not when it was asked for. Role 1 is sent as
// "screen", every other value as "camera".
void MrlStream::ChangeStreamRole() {
  if (!webrtc_peer_) {
    ZLOG(LS_ERROR) << "webrtc_peer is nullptr";
    return;
  }
  Json::Value params(Json::objectValue);
  params["streamRole"] = config_->stream_role == 1 ? "screen" : "camera";
  webrtc_peer_->DataChannelSend("changeStreamRole", params);
}

// Hands the configured size, frame rate and orientation to a source. When need_target_format_ is
// false the size is passed as 0 by 0, while frame rate and orientation still go through. A missing
// source or media_config makes it do nothing.
void MrlStream::ApplyTargetFormat(webrtc::VideoTrackSourceInterface* source) {
  if (!source) return;
  const MrlMediaConfig* media = config_->media_config.get();
  if (!media) return;
  int width = need_target_format_ ? media->width : 0;
  int height = need_target_format_ ? media->height : 0;
  source->SetTargetFormat(width, height, media->fps, media->orientation_mode);
}

// Stores the new layers first, so that a stopped stream keeps them too, then picks the lightest
// way to apply them to a running one: a restart, new encoder parameters or a "setrate" message.
void MrlStream::SetVideoInfos(const std::vector<MrlVideoInfo>& layers, int fps,
                              int api_orientation_mode, bool need_target_format) {
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  STREAM_LOG(LS_INFO) << "user_id: " << user_id_ << ", stream_id: " << stream_id_
                      << ", fps: " << fps << ", orientation_mode: " << api_orientation_mode
                      << ", need_target_format: " << (need_target_format ? 1 : 0);
  // Must be set, and the config updated, before ApplyTargetFormat below, which reads both.
  need_target_format_ = need_target_format;
  bool encodings_changed = false;
  bool top_changed = false;
  bool count_changed = false;
  config_->UpdateVideoInfos(layers, fps, &encodings_changed, &top_changed, &count_changed);
  if (config_->media_config) {
    config_->media_config->orientation_mode = API::ToOrientationMode(api_orientation_mode);
  }
  if (webrtc_peer_) ApplyTargetFormat(webrtc_peer_->GetVideoSource().get());
  if (StoppedOrDestroyed()) return;
  // A different number of layers needs a new negotiation. The restart takes the place of the two
  // smaller updates, hence the return.
  if (count_changed) {
    ReStartStream();
    return;
  }
  // Changed encodings with the same number of layers are applied to the running sender, without a
  // new offer.
  if (encodings_changed && webrtc_peer_) webrtc_peer_->UpdateSenderEncParams();
  // The "setrate" message follows only a change that the config reports for the top layer; a
  // change confined to lower layers ends here.
  if (!top_changed) return;
  if (dc_state_ == webrtc::DataChannelInterface::kOpen) {
    SetRate();
  } else if (pending_ & kPendingOffer) {
    pending_ |= kPendingSetRate;
    ZLOG(LS_INFO) << "wait dc state open";
  }
}

// Sends the current totals over the data channel. "rate" is the sum of both media: audio_bps 40
// and video_bps 1500 give 1540. Called at once when the channel is open, or by
// OnDataChannelStateChanged when it opens.
void MrlStream::SetRate() {
  if (!webrtc_peer_) {
    ZLOG(LS_ERROR) << "webrtc_peer is nullptr";
    return;
  }
  const MrlMediaConfig* media = config_->media_config.get();
  Json::Value params(Json::objectValue);
  // Without a media_config the message still goes out, with empty params.
  if (media) {
    params["rate"] = media->video_bps + media->audio_bps;
    params["audioAS"] = media->audio_bps;
    params["videoAS"] = media->video_bps;
    params["width"] = media->width;
    params["height"] = media->height;
    params["fps"] = media->fps;
  }
  webrtc_peer_->DataChannelSend("setrate", params);
}

void MrlStream::SetLocalAudioQuality(int quality) {
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  if (quality == config_->audio_quality) return;
  STREAM_LOG(LS_INFO) << "set local quality:" << quality;
  config_->ApplyAudioQuality(quality);
  // A stream that has made its offer or gone further is restarted, so that the new quality is part
  // of a fresh negotiation. In other states the config alone changes and no restart is made.
  if (state_ == MrlStreamState::kHasOffer || state_ == MrlStreamState::kHasAnswer ||
      state_ == MrlStreamState::kConnected) {
    ReStartStream();
  }
}

void MrlStream::SetNetworkQosParam(int value) {
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  // The value lives in media_config, so without one the call is dropped and must be repeated
  // later.
  if (!config_->media_config || config_->media_config->network_qos == value) return;
  STREAM_LOG(LS_INFO) << "set network qos param: " << value;
  config_->media_config->network_qos = value;
  if (webrtc_peer_) webrtc_peer_->UpdateSenderDegradationPreference();
}

void MrlStream::SetUserVideoSvcEnable(bool enable) {
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  int value = enable ? 1 : 0;
  // Kept as 0 or 1 in media_config. Without that config the call is dropped, and a repeated value
  // does not reach the peer.
  if (!config_->media_config || config_->media_config->user_video_svc == value) return;
  STREAM_LOG(LS_INFO) << "[encoder] set user video svc enable: " << value;
  config_->media_config->user_video_svc = value;
  if (webrtc_peer_) webrtc_peer_->SetUserVideoSvcEnable(enable);
}

// Not remembered by the stream: on a stopped one the value is refused, so the caller has to set it
// again after a start.
void MrlStream::SetVideoEncoderMirror(int mirror) {
  if (StoppedOrDestroyed()) {
    ZLOG(LS_WARNING) << "stream is stop";
    return;
  }
  if (!webrtc_peer_) {
    ZLOG(LS_ERROR) << "webrtc_peer is nullptr";
    return;
  }
  webrtc_peer_->SetVideoEncoderMirror(mirror);
}

// Like the mirror setting, refused on a stopped stream and not kept for later.
void MrlStream::SetVideoEncoderRotation(int rotation) {
  if (StoppedOrDestroyed()) {
    ZLOG(LS_WARNING) << "stream is stop";
    return;
  }
  if (!webrtc_peer_) {
    ZLOG(LS_ERROR) << "webrtc_peer is nullptr";
    return;
  }
  webrtc_peer_->SetVideoEncoderRotation(rotation);
}

// Sends a text of exactly `length` bytes; `data` need not be zero-terminated. A message that does
// not fit is refused whole rather than cut.
bool MrlStream::SendSEIMsg(const char* data, int length, int repeat_count) {
  if (StoppedOrDestroyed()) {
    ZLOG(LS_WARNING) << "stream is stop";
    return false;
  }
  if (!webrtc_peer_) {
    ZLOG(LS_ERROR) << "webrtc_peer is nullptr";
    return false;
  }
  // The SEI unit carries zero-terminated text: a zero byte would cut it
  // short, and the receiver reads at most kMaxSeiLength bytes.
  if (!data || length <= 0 || length > kMaxSeiLength) {
    ZLOG(LS_WARNING) << "sei message refused, length: " << length;
    return false;
  }
  // Must come after the length check: a negative length cast to size_t would make the search run
  // far beyond the buffer.
  if (std::memchr(data, 0, static_cast<size_t>(length)) != nullptr) {
    ZLOG(LS_WARNING) << "sei message refused, it holds a zero byte, length: " << length;
    return false;
  }
  // The length alone sets the end: "short and more" with length 5 is sent as "short".
  std::string copy(data, static_cast<size_t>(length));
  return webrtc_peer_->SendSEIMsg(copy, repeat_count) != 0;
}

// Moves the video processor from the old source to the new one and sets the target format before
// the new source is put in use. A null source is accepted and only takes the old one out.
void MrlStream::SetOrUpdateVideoSource(
    rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source) {
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  if (!webrtc_peer_) {
    ZLOG(LS_ERROR) << "webrtc_peer_ is nullptr";
    return;
  }
  rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> current = webrtc_peer_->GetVideoSource();
  if (current == source) return;
  // Done before the new source receives the same processor, so that the old one, which may go on
  // producing frames elsewhere, no longer uses it.
  if (current) current->SetVideoProcessor(false, nullptr);
  if (source) {
    // The flag is true only for stream type 1, a screen.
    source->SetVideoProcessor(config_->stream_type == 1, video_processor_);
    ApplyTargetFormat(source.get());
  }
  // While previewing a track already runs on the old source and has to be swapped; otherwise the
  // peer just keeps the source.
  if (previewing_) {
    ReplaceVideoTrack(source);
  } else {
    webrtc_peer_->SetVideoSource(source);
  }
}

// First half of a track swap: it takes the sinks off the old track and asks the peer for a new
// one. OnVideoTrackReplaced does the second half.
void MrlStream::ReplaceVideoTrack(rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source) {
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  if (!webrtc_peer_) {
    ZLOG(LS_ERROR) << "webrtc_peer is nullptr";
    return;
  }
  rtc::scoped_refptr<webrtc::VideoTrackInterface> track = webrtc_peer_->GetVideoTrack();
  if (!track) {
    ZLOG(LS_ERROR) << "video_track is nullptr";
    return;
  }
  if (track->GetSource() == source.get()) return;
  // Has to happen while the peer still returns the old track; afterwards SinkTrack() would give
  // the new one and the old track would keep the sinks. video_sinks_ itself stays filled, for
  // attaching them again.
  ClearSinksFromTrack();
  webrtc_peer_->ReplaceVideoTrack(source);
}

// Second half of the swap: puts every sink in video_sinks_ on the new track. It must run after the
// peer holds that track.
void MrlStream::OnVideoTrackReplaced() {
  if (!webrtc_peer_ || !webrtc_peer_->GetVideoTrack()) {
    ZLOG(LS_ERROR) << "webrtc_peer video_track is nullptr";
    return;
  }
  AttachVideoSinks();
}

// Only checks and logs; unlike video, there is no list of sinks to attach again.
void MrlStream::OnAudioTrackReplaced() {
  if (!webrtc_peer_ || !webrtc_peer_->GetAudioTrack()) {
    ZLOG(LS_ERROR) << "webrtc_peer audio_track is nullptr";
  }
}

// The stream's sinks hang on its track, so that a disabled track (a
// muted remote video) gives them black frames instead of the picture.
rtc::scoped_refptr<webrtc::VideoTrackInterface> MrlStream::SinkTrack() const {
  rtc::scoped_refptr<webrtc::VideoTrackInterface> track =
      webrtc_peer_ ? webrtc_peer_->GetVideoTrack() : nullptr;
  // A track without a source counts as no track, so callers need only one null check.
  return track && track->GetSource() ? track : nullptr;
}

void MrlStream::ClearSinksFromTrack() {
  if (rtc::scoped_refptr<webrtc::VideoTrackInterface> track = SinkTrack()) {
    for (auto* sink : video_sinks_) track->RemoveSink(sink);
  }
}

// Goes through the whole list again. AddOrUpdateSink updates a sink that is already attached, so
// repeating this adds no duplicates.
void MrlStream::AttachVideoSinks() {
  rtc::scoped_refptr<webrtc::VideoTrackInterface> track = SinkTrack();
  if (!track) return;
  for (auto* sink : video_sinks_) track->AddOrUpdateSink(sink, SinkWants());
}

// Ignores null and a sink already in the list. The pointers are not owned: the caller must remove
// a sink before destroying it.
void MrlStream::AddSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) {
  if (!sink || std::find(video_sinks_.begin(), video_sinks_.end(), sink) != video_sinks_.end()) {
    return;
  }
  // Listed before the track is looked up, so a sink added too early is not lost: AttachVideoSinks
  // picks it up once there is a track.
  video_sinks_.push_back(sink);
  rtc::scoped_refptr<webrtc::VideoTrackInterface> track = SinkTrack();
  if (!track) {
    ZLOG(LS_INFO) << "video_track is nullptr";
    return;
  }
  track->AddOrUpdateSink(sink, SinkWants());
}

// A sink that was never added is ignored. Without a track, taking it off the list is enough to
// keep it from being attached later.
void MrlStream::RemoveSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) {
  auto it = std::find(video_sinks_.begin(), video_sinks_.end(), sink);
  if (it == video_sinks_.end()) return;
  video_sinks_.erase(it);
  if (rtc::scoped_refptr<webrtc::VideoTrackInterface> track = SinkTrack()) track->RemoveSink(sink);
}

void MrlStream::ClearSink() {
  // Must come before the list is emptied, because it walks that list to detach the sinks.
  ClearSinksFromTrack();
  video_sinks_.clear();
}

void MrlStream::SetRemoteStreamVolume(double volume) {
  if (config_->is_local) {
    ZLOG(LS_ERROR) << "is local stream";
    return;
  }
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  // Limits the volume to 0 through 1.5: 2.0 becomes 1.5 and -1 becomes 0. The comparison comes
  // after this, so asking for 2.0 and then 3.0 counts as no change.
  volume = std::min(1.5, std::max(0.0, volume));
  if (volume == remote_volume_) return;
  remote_volume_ = volume;
  STREAM_LOG(LS_INFO) << "set stream volume: " << volume;
}

// Merges what the server announced about a remote stream. The fields are optional, and an absent
// one leaves the current value as it is. Simulcast, type, role and stereo are taken over silently;
// a change in the source's audio or video is also told to the observer.
void MrlStream::UpdateRemoteStreamInfo(const MrlRemoteStreamInfo& info) {
  if (config_->is_local) return;
  if (destroyed_) {
    ZLOG(LS_WARNING) << "stream already destroy";
    return;
  }
  MrlMediaConfig* media = config_->media_config.get();
  if (!media) {
    ZLOG(LS_ERROR) << "media_config is nullptr";
    return;
  }
  if (info.simulcast) media->simulcast = *info.simulcast;
  if (info.stream_type) config_->stream_type = *info.stream_type;
  if (info.stream_role) config_->stream_role = *info.stream_role;
  if (info.stereo) media->stereo = *info.stereo;
  // Compared before anything is copied below; afterwards the values would be equal and no change
  // would be seen.
  bool changed = (info.source_has_audio && *info.source_has_audio != media->source_has_audio) ||
                 (info.source_has_video && *info.source_has_video != media->source_has_video) ||
                 (info.source_audio_enable &&
                  *info.source_audio_enable != media->source_audio_enable) ||
                 (info.source_video_enable &&
                  *info.source_video_enable != media->source_video_enable);
  if (!changed) return;
  if (info.source_has_audio) media->source_has_audio = *info.source_has_audio;
  if (info.source_has_video) media->source_has_video = *info.source_has_video;
  if (info.source_audio_enable) media->source_audio_enable = *info.source_audio_enable;
  if (info.source_video_enable) media->source_video_enable = *info.source_video_enable;
  STREAM_LOG(LS_INFO) << "stream: " << stream_id_ << ", connection_id_: " << connection_id_
                      << ", update, audio enable: " << media->source_audio_enable
                      << ", video enable: " << media->source_video_enable
                      << ", has video: " << media->source_has_video
                      << ", has audio: " << media->source_has_audio;
  // Both are called on any change. If only the audio switch changed, the video call finds its
  // value unchanged and stays quiet.
  NotifyAudioAvailable(media->source_audio_enable);
  NotifyVideoAvailable(media->source_video_enable);
}

// Tells only transitions. Without an observer the value is not recorded, so the same value can
// still be told once there is one.
void MrlStream::NotifyAudioAvailable(bool available) {
  if (!stream_observer_) {
    ZLOG(LS_ERROR) << "stream_observer_ is nullptr";
    return;
  }
  if (available == audio_available_) return;
  // Recorded before the call, since the observer may call back into the stream. It is also
  // recorded while muted, so that change is not repeated after unmuting.
  audio_available_ = available;
  if (!Muted()) stream_observer_->OnUserAudioAvailable(user_id_, available);
}

// Same rules as for audio, with the stream type added so that the observer can tell a camera from
// a screen.
void MrlStream::NotifyVideoAvailable(bool available) {
  if (!stream_observer_) {
    ZLOG(LS_ERROR) << "stream_observer_ is nullptr";
    return;
  }
  if (available == video_available_) return;
  video_available_ = available;
  if (!Muted()) stream_observer_->OnUserVideoAvailable(user_id_, config_->stream_type, available);
}

#undef STREAM_LOG

}  // namespace zelk
