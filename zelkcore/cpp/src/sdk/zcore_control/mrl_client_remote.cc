// MrlClient: other users' streams, which of them are received, and the
// application's remembered views, mutes, volumes and layer choices.
#include <utility>

#include "base/json_helpers.h"
#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_control/bean/mrl_stream_config_builder.h"
#include "sdk/zcore_control/mrl_client.h"

namespace zelk {
namespace {

// Keeps the application's view, mute, volume and layer calls as records, by user id or by user id
// and stream type, and applies them to the remote streams that exist at that moment. Announced
// streams arrive through ParseUserStream or OnParticipantPublished and meet in
// ProcessRemoteStream, which updates a known stream or creates one and puts the records on it, so
// a call made before the user publishes still takes effect. In a big silent room, starting a view
// or unmuting one user queries that user instead, and the answer takes the same path. Unpublishing
// destroys the streams but keeps the records for the user's return.
constexpr int kCamera = 0;

bool ReadBool(const Json::Value& v, const char* key, bool fallback = false) {
  // Starts as the fallback, which is therefore the result whenever the helper writes nothing.
  bool out = fallback;
  GetBoolFromJsonObject(v, key, &out);
  return out;
}

int ReadInt(const Json::Value& v, const char* key, int fallback = 0) {
  int out = fallback;
  GetIntFromJsonObject(v, key, &out);
  return out;
}

std::string ReadString(const Json::Value& v, const char* key) {
  std::string out;
  GetStringFromJsonObject(v, key, &out);
  return out;
}

// Returns a reference, so params must outlive its use; the fallback object is static for the same
// reason. isObject comes first because JsonCpp's lookups by name are meant for objects.
const Json::Value& Ext(const Json::Value& params) {
  static const Json::Value kEmpty(Json::objectValue);
  return params.isObject() && params.isMember("ext") && params["ext"].isObject() ? params["ext"]
                                                                                 : kEmpty;
}

// The announced stream type, from "ext" and the id.
int AnnouncedType(const MrlStreamDescription& d) {
  return ParseStreamType(ReadString(Ext(d.params), "streamType"), d.stream_id);
}

// "stereo" as a number or a bool.
int AnnouncedStereo(const Json::Value& params) {
  const Json::Value& ext = Ext(params);
  if (!ext.isMember("stereo")) return 0;
  const Json::Value& v = ext["stereo"];
  // true gives 1 and the number 2 gives 2, while a string or a fraction such as 1.5 falls through
  // to 0.
  if (v.isBool()) return v.asBool() ? 1 : 0;
  if (v.isIntegral()) return v.asInt();
  return 0;
}

}  // namespace

// "bob" with type 0 gives "bob_0". The number holds no underscore, so the last one always
// separates the parts, and ids that contain underscores cannot collide. Views and video mutes use
// this key; volume, profile and audio mute go by user id alone.
std::string MrlClient::ViewKey(const std::string& user_id, int stream_type) {
  return user_id + "_" + std::to_string(stream_type);
}

// Null when there is no room client, the user is unknown, or the user has no stream of this type;
// callers take that as "not published yet" and rely on the records.
rtc::scoped_refptr<MrlStream> MrlClient::GetRemoteStream(const std::string& user_id,
                                                         int stream_type) const {
  if (!room_client_) return nullptr;
  rtc::scoped_refptr<MrlUser> user = room_client_->GetUser(user_id);
  if (!user) return nullptr;
  return rtc::scoped_refptr<MrlStream>(AsStream(user->GetStreamByType(stream_type)));
}

// A snapshot that holds references, so callers can change the streams without walking the room
// client's own lists.
std::vector<rtc::scoped_refptr<MrlStream>> MrlClient::AllRemoteStreams() const {
  std::vector<rtc::scoped_refptr<MrlStream>> out;
  if (!room_client_) return out;
  for (const auto& [id, user] : room_client_->AllRemoteUsers()) {
    if (!user) continue;
    for (const auto& s : user->streams()) {
      if (MrlStream* stream = AsStream(s)) out.push_back(rtc::scoped_refptr<MrlStream>(stream));
    }
  }
  return out;
}

// Returns from the calling function, which must be void. Whatever stands before it in a method
// also happens without a room client; the mute-all setters depend on that.
#define MRL_NEED_ROOM_CLIENT()                    \
  if (!room_client_) {                            \
    ZLOG(LS_WARNING) << "room_client is nullptr"; \
    return;                                       \
  }

// ---- views -------------------------------------------------------------------------

void MrlClient::StartRemoteView(const std::string& user_id, int stream_type, int video_profile,
                                VideoSink* sink) {
  MRL_NEED_ROOM_CLIENT();
  if (room_client_->IsLocalUser(user_id)) {
    ZLOG(LS_WARNING) << "is local user, ignore";
    return;
  }
  // A null sink still creates the entry but leaves it empty, and ApplyRemoteStreamSettings does
  // not count an empty entry as a view.
  ViewSinks& view = remote_views_[ViewKey(user_id, stream_type)];
  if (sink) view.insert(sink);
  // Kept per user, not per view: the last profile given for any of the user's views is the one a
  // later stream gets.
  remote_video_profile_[user_id] = video_profile;
  // The stream is not touched here: the query's answer leads to ApplyRemoteStreamSettings, which
  // adds the sinks just recorded and subscribes.
  if (IsBigSilentRoom()) {
    QueryUser({user_id});
    return;
  }
  rtc::scoped_refptr<MrlStream> stream = GetRemoteStream(user_id, stream_type);
  if (!stream) return;
  stream->ToggleVideoStream(video_profile, false);
  stream->EnableVideo(true);
  if (sink) stream->AddSink(sink);
  stream->Subscribe();
  stream->StartGetStatus(0);
}

void MrlClient::StopRemoteView(const std::string& user_id, int stream_type) {
  MRL_NEED_ROOM_CLIENT();
  if (room_client_->IsLocalUser(user_id)) {
    ZLOG(LS_WARNING) << "is local user, ignore";
    return;
  }
  // Erased before the stream is looked up, so that even a stream that is announced later does not
  // get the old sinks back.
  remote_views_.erase(ViewKey(user_id, stream_type));
  if (rtc::scoped_refptr<MrlStream> stream = GetRemoteStream(user_id, stream_type)) {
    ReleaseRemoteView(stream);
  }
}

void MrlClient::StopAllRemoteView() {
  MRL_NEED_ROOM_CLIENT();
  remote_views_.clear();
  for (const rtc::scoped_refptr<MrlStream>& stream : AllRemoteStreams()) ReleaseRemoteView(stream);
}

// Video goes off first, so the test below asks whether audio still needs the subscription. In a
// room that receives something automatically the stream stays subscribed.
void MrlClient::ReleaseRemoteView(const rtc::scoped_refptr<MrlStream>& stream) {
  stream->ClearSink();
  stream->EnableVideo(false);
  if (AutoReceiveNothing() && !stream->GetAudioEnable() && !stream->GetVideoEnable()) {
    stream->StopGetStatus();
    stream->UnSubscribe();
  }
}

// ---- mutes, layers, volume ------------------------------------------------------------

void MrlClient::MuteRemoteVideoStream(const std::string& user_id, int stream_type, bool mute) {
  MRL_NEED_ROOM_CLIENT();
  remote_video_mute_[ViewKey(user_id, stream_type)] = mute;
  // Only unmuting needs the query, since it may want a stream that is not here yet; muting just
  // acts on what is.
  if (!mute && IsBigSilentRoom()) {
    QueryUser({user_id});
    return;
  }
  if (rtc::scoped_refptr<MrlStream> stream = GetRemoteStream(user_id, stream_type)) {
    stream->EnableVideo(!mute);
  }
}

void MrlClient::MuteAllRemoteVideoStreams(bool mute) {
  // Set before the room check, so a call made without a room client is remembered too and reaches
  // streams as they are announced.
  mute_all_remote_video_ = mute;
  MRL_NEED_ROOM_CLIENT();
  for (const rtc::scoped_refptr<MrlStream>& stream : AllRemoteStreams()) stream->EnableVideo(!mute);
}

void MrlClient::SetRemoteVideoStreamType(const std::string& user_id, int video_profile) {
  MRL_NEED_ROOM_CLIENT();
  remote_video_profile_[user_id] = video_profile;
  if (rtc::scoped_refptr<MrlStream> camera = GetRemoteStream(user_id, kCamera)) {
    camera->ToggleVideoStream(video_profile, IsBigSilentRoom());
  }
}

void MrlClient::MuteRemoteAudio(const std::string& user_id, bool mute) {
  MRL_NEED_ROOM_CLIENT();
  remote_audio_mute_[user_id] = mute;
  if (!mute && IsBigSilentRoom()) {
    QueryUser({user_id});
    return;
  }
  // A user's audio is controlled through the camera stream, whatever other streams the user has.
  rtc::scoped_refptr<MrlStream> camera = GetRemoteStream(user_id, kCamera);
  if (!camera) return;
  camera->EnableAudio(!mute);
  // The stream may have been left unsubscribed when it was announced, so enabling audio alone
  // would not be enough.
  if (!mute) {
    camera->Subscribe();
    camera->StartGetStatus(0);
  }
  // With audio now muted and video off as well, a room that receives nothing by default has no
  // more use for the subscription.
  if (AutoReceiveNothing() && !camera->GetAudioEnable() && !camera->GetVideoEnable()) {
    camera->StopGetStatus();
    camera->UnSubscribe();
  }
}

void MrlClient::MuteAllRemoteAudio(bool mute) {
  mute_all_remote_audio_ = mute;
  MRL_NEED_ROOM_CLIENT();
  for (const rtc::scoped_refptr<MrlStream>& stream : AllRemoteStreams()) stream->EnableAudio(!mute);
}

void MrlClient::SetRemoteAudioVolume(const std::string& user_id, int volume) {
  MRL_NEED_ROOM_CLIENT();
  // A percentage becomes a factor: 50 gives 0.5 and 150 gives 1.5. Dividing by 100.0 avoids
  // integer division, which would turn 50 into 0.
  const double v = volume / 100.0;
  remote_volume_[user_id] = v;
  if (rtc::scoped_refptr<MrlStream> camera = GetRemoteStream(user_id, kCamera)) {
    camera->SetRemoteStreamVolume(v);
  }
}

void MrlClient::QueryUser(const std::vector<std::string>& ids) {
  MRL_NEED_ROOM_CLIENT();
  room_client_->QueryUser(
      join_config_.room_internal_Id, join_config_.user_id, ids,
      [this](const std::string& room_key, const std::vector<std::string>& queried,
             const MrlUserList& users) {
        // Runs before the observer is told, so the returned users' streams are already processed
        // when OnQueryUser arrives, and it runs even without an observer. Ids in queried but not
        // in returned are the users the answer did not contain.
        ParseUserStream(room_key, users);
        std::vector<std::string> returned;
        for (const auto& u : users) {
          if (u) returned.push_back(u->id());
        }
        if (!client_observer_) {
          ZLOG(LS_WARNING) << "client_observer_ is nullptr";
          return;
        }
        client_observer_->OnQueryUser(queried, returned);
      });
}

// ---- announced streams ---------------------------------------------------------------

void MrlClient::ParseUserStream(const std::string& room_id, const MrlUserList& users) {
  ZLOG(LS_INFO) << "remote users: " << users.size();
  for (const rtc::scoped_refptr<MrlUser>& user : users) {
    if (!user) {
      ZLOG(LS_WARNING) << "user is nullptr";
      continue;
    }
    // A copy: processing replaces descriptions.
    const std::vector<MrlStreamDescription> descriptions = user->stream_infos();
    for (const MrlStreamDescription& d : descriptions) {
      ZLOG(LS_INFO) << d.stream_id << " " << JsonValueToString(d.params);
      ProcessRemoteStream(room_id, user->id(), user, d);
    }
  }
}

void MrlClient::OnParticipantPublished(const std::string& room_id, const std::string& user_id,
                                       const std::string& stream_id) {
  ZLOG(LS_INFO) << "room_id :" << room_id << ", user_id: " << user_id
                << ", stream_id: " << stream_id;
  rtc::scoped_refptr<MrlUser> user = room_client_ ? room_client_->GetUser(user_id) : nullptr;
  if (!user) {
    ZLOG(LS_ERROR) << "remote user no exist, user_id[" << user_id << "]";
    return;
  }
  const MrlStreamDescription* d = user->GetStreamInfo(stream_id);
  if (!d) return;
  // Copied because d points at the user's own record, which processing may remove or replace.
  const MrlStreamDescription copy = *d;
  ProcessRemoteStream(room_id, user_id, user, copy);
}

void MrlClient::ProcessRemoteStream(const std::string& room_id, const std::string& user_id,
                                    const rtc::scoped_refptr<MrlUser>& user,
                                    const MrlStreamDescription& d) {
  // A known id is updated in place, and the stream object is kept. Outside a big silent room the
  // settings are not applied again, as the setters have already acted on the stream directly; in
  // one they left that to this call.
  if (MrlStream* existing = AsStream(user->GetStream(d.stream_id))) {
    MrlRemoteStreamInfo info;
    info.source_has_audio = ReadBool(d.params, "audio");
    info.source_has_video = ReadBool(d.params, "video");
    info.source_audio_enable = ReadBool(d.params, "audio_enable");
    info.source_video_enable = ReadBool(d.params, "video_enable");
    info.simulcast = ReadInt(d.params, "simulcast", 1);
    info.stream_type = AnnouncedType(d);
    info.stream_role = ParseStreamRole(ReadString(Ext(d.params), "streamRole"));
    info.stereo = AnnouncedStereo(d.params);
    existing->UpdateRemoteStreamInfo(info);
    if (IsBigSilentRoom()) ApplyRemoteStreamSettings(rtc::scoped_refptr<MrlStream>(existing));
    return;
  }
  rtc::scoped_refptr<MrlStream> stream = CreateRemoteStream(room_id, user_id, d);
  // Looked up before AddStream, while the new stream cannot yet be the one found for its own type.
  rtc::scoped_refptr<MrlStream> old(AsStream(user->GetStreamByType(stream->GetStreamType())));
  user->AddStream(stream);
  if (old) {
    ZLOG(LS_INFO) << "same type stream exist, old_stream: " << old->GetStreamId()
                  << ", new_stream: " << stream->GetStreamId()
                  << ", type: " << stream->GetStreamType();
    // Dropped first, so the retry timer does not go on with a stream that is about to be
    // destroyed.
    RemoveFromRetries(old->GetStreamId(), true);
    // The engine hears no availability change for a replacement.
    stream->SetAudioAvailable(old->IsAudioAvailable());
    stream->SetVideoAvailable(old->IsVideoAvailable());
    // Silenced before Destroy, so that its teardown does not tell the engine that media went away
    // while the replacement takes over. The local reference keeps the old stream usable until its
    // entries are removed.
    old->MuteNotifications();
    old->Destroy();
    user->RemoveStreamInfo(old->GetStreamId());
    user->RemoveStream(old->GetStreamId());
  }
  ApplyRemoteStreamSettings(stream);
}

rtc::scoped_refptr<MrlStream> MrlClient::CreateRemoteStream(const std::string& room_id,
                                                            const std::string& user_id,
                                                            const MrlStreamDescription& d) {
  MrlStreamConfigBuilder b;
  b.SetIsLocal(false);
  b.SetSourceHasAudio(ReadBool(d.params, "audio"));
  b.SetSourceHasVideo(ReadBool(d.params, "video"));
  b.SetSourceAudioEnable(ReadBool(d.params, "audio_enable"));
  b.SetSourceVideoEnable(ReadBool(d.params, "video_enable"));
  b.SetAudioCodec(ReadString(d.params, "acodec"));
  b.SetVideoCodec(ReadString(d.params, "vcodec"));
  b.SetVideoBitrate(ReadInt(d.params, "vbitrate"));
  b.SetSimulcastCount(ReadInt(d.params, "simulcast", 1));
  b.SetStreamType(AnnouncedType(d));
  b.SetStreamRole(ParseStreamRole(ReadString(Ext(d.params), "streamRole")));
  b.SetStreamId(d.stream_id);
  rtc::scoped_refptr<MrlStreamConfig> config = MrlStreamConfigBuilder::CreateConfig(b);
  const int abitrate = ReadInt(d.params, "abitrate");
  // A missing or zero bitrate leaves the value the builder's config came with.
  if (abitrate > 0) config->media_config->audio_bps = abitrate;
  config->media_config->stereo = AnnouncedStereo(d.params);
  return MrlStream::Create(room_id, user_id, config, report_status_manager_, action_utils_,
                           video_processor_, mtr_manager_, false, this, thread_);
}

void MrlClient::ApplyRemoteStreamSettings(const rtc::scoped_refptr<MrlStream>& stream) {
  const std::string& u = stream->user_id();
  // Volume and profile are set even if the stream then stays unsubscribed, so they are in place
  // should it be subscribed later.
  auto volume = remote_volume_.find(u);
  if (volume != remote_volume_.end()) stream->SetRemoteStreamVolume(volume->second);
  auto profile = remote_video_profile_.find(u);
  if (profile != remote_video_profile_.end()) {
    stream->ToggleVideoStream(profile->second, IsBigSilentRoom());
  }

  const std::string k = ViewKey(u, stream->GetStreamType());
  bool has_view = false;
  auto view = remote_views_.find(k);
  if (view != remote_views_.end()) {
    for (VideoSink* sink : view->second) stream->AddSink(sink);
    has_view = !view->second.empty();
  }

  // What the user asked for wins over the room's defaults: mute-all, then
  // the per-user (audio) or per-view (video) record, then auto-receive.
  std::optional<bool> video_muted;
  // Empty means mute-all was never called. Once called, false counts as much as true: after
  // MuteAllRemoteVideoStreams(false) a new stream gets video even if its own record says muted.
  if (mute_all_remote_video_) {
    video_muted = *mute_all_remote_video_;
  } else if (auto it = remote_video_mute_.find(k); it != remote_video_mute_.end()) {
    video_muted = it->second;
  }
  std::optional<bool> audio_muted;
  if (mute_all_remote_audio_) {
    audio_muted = *mute_all_remote_audio_;
  } else if (auto it = remote_audio_mute_.find(u); it != remote_audio_mute_.end()) {
    audio_muted = it->second;
  }
  const bool want_audio = audio_muted ? !*audio_muted : join_config_.auto_recv_audio;
  // A view asks for video even where auto-receive is off, but an explicit mute beats it. With a
  // view and a mute record of true, want_video is false, yet has_view still takes the stream past
  // the early return below, so it is subscribed with its video disabled.
  const bool want_video =
      video_muted ? !*video_muted : (has_view || join_config_.auto_recv_video);

  if (AutoReceiveNothing() && !has_view && !want_audio && !want_video) {
    // Nothing asked for: the stream stays unsubscribed, its availability is
    // still told.
    stream->NotifyAudioAvailable(stream->IsAudioEnabled());
    stream->NotifyVideoAvailable(stream->IsVideoEnabled());
    return;
  }
  // Both switches are set before subscribing, so the subscription starts from the wanted state and
  // not from the stream's defaults.
  stream->EnableAudio(want_audio);
  stream->EnableVideo(want_video);
  stream->Subscribe();
  stream->StartGetStatus(0);
}

void MrlClient::OnParticipantUnpublished(const std::string&, const std::string& user_id,
                                         const std::vector<std::string>& stream_ids) {
  rtc::scoped_refptr<MrlUser> user = room_client_ ? room_client_->GetUser(user_id) : nullptr;
  if (!user) {
    ZLOG(LS_ERROR) << "remote user no exist, user_id[" << user_id << "]";
    return;
  }
  ZLOG(LS_INFO) << "OnParticipantUnpublished: " << user_id
                << ", streams size: " << stream_ids.size();
  for (const std::string& id : stream_ids) {
    // This reference keeps the stream alive after RemoveStream, so its user id can still be read
    // for the action record below. An id the user has no stream for is skipped.
    rtc::scoped_refptr<MrlStreamInterface> s = user->GetStream(id);
    if (!s) continue;
    // Taken off the retries before closing, so no retry is left for a stream that is gone.
    RemoveFromRetries(id, true);
    s->Close();
    s->Destroy();
    user->RemoveStreamInfo(id);
    user->RemoveStream(id);
    MrlStream* stream = AsStream(s);
    // Recorded only for remote streams and only when there is an action sink; the teardown above
    // happens either way.
    if (stream && !stream->IsLocal() && action_utils_) {
      Json::Value options(Json::objectValue);
      options["remote_id"] = stream->user_id();
      options["stream"] = id;
      action_utils_->SendActionSuccess("unsubscribe", options, Json::Value());
    }
  }
}

}  // namespace zelk
