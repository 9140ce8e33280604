// MrlClient: the local user's streams, encoder parameters and the small
// layer, and the options sent with "publishStream" and "subscribeStream".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/json_helpers.h"
#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_control/bean/mrl_stream_config_builder.h"
#include "sdk/zcore_control/mrl_client.h"
#include "sdk/zcore_webrtc/mrl_sdp_utils.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

namespace zelk {
namespace {

// Stream types as the local user's record keys them. kScreen is also the key of the screen's
// entries in the QoS and SVC maps, whatever stream_type the caller passed along with is_screen.
constexpr int kCamera = 0;
constexpr int kScreen = 1;
constexpr int kFile = 2;
constexpr int kSmallStreamInvalid = -3303;
// Stand in for the screen's encoder parameters until SetVideoEncoderParam has stored some, and
// again after it has cleared them.
constexpr int kScreenDefaultWidth = 1920;
constexpr int kScreenDefaultHeight = 1080;
constexpr int kScreenDefaultBitrate = 2000;
constexpr int kScreenDefaultFps = 15;
// Largest divisor AdjustSmallStreamParam applies to the big layer, so a scaled layer keeps at
// least a tenth of each side.
constexpr float kMaxSmallScale = 10.0f;

// Every codec type other than VP8 ends up as H264, unknown values included.
const char* CodecName(int codec_type) { return codec_type == VideoEncParam::kCodecVp8 ? "VP8" : "H264"; }

std::string BoolText(bool v) { return v ? "true" : "false"; }

// "%f" writes six decimals, so 0.5 becomes "0.500000". Even the largest float needs fewer than 50
// characters, so the buffer does not cut a finite value short.
std::string FloatText(float v) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(v));
  return buf;
}

// Adding one and clearing the lowest bit lifts odd values and keeps even ones: 135 becomes 136,
// 136 stays.
int RoundUpEven(int v) { return (v + 1) & ~1; }

}  // namespace

// Gives null for a null stream as well as for one of another class, so callers test the result
// before using it.
MrlStream* MrlClient::AsStream(const rtc::scoped_refptr<MrlStreamInterface>& stream) {
  // The room records hold the streams by their interface; a record of this
  // client only ever holds streams it made.
  return dynamic_cast<MrlStream*>(stream.get());
}

// Null stands for three cases: no room client, no local user, or no stream of this type. Setters
// can therefore store their value first and call this at any time; without a stream there is just
// nothing to update. The returned pointer holds its own reference.
rtc::scoped_refptr<MrlStream> MrlClient::GetLocalStream(int stream_type) const {
  if (!room_client_) return nullptr;
  rtc::scoped_refptr<MrlUser> local = room_client_->GetLocalUser();
  if (!local) return nullptr;
  return rtc::scoped_refptr<MrlStream>(AsStream(local->GetStreamByType(stream_type)));
}

// ---- what a new local stream gets ----------------------------------------------------

std::vector<MrlVideoInfo> MrlClient::CameraLayers() const {
  // The big layer comes first and the small one follows while it is enabled, so the list has one
  // or two entries.
  std::vector<MrlVideoInfo> layers;
  layers.push_back({big_enc_param_.width, big_enc_param_.height, big_enc_param_.bitrate_kbps});
  if (small_stream_enabled_) {
    layers.push_back(
        {small_enc_param_.width, small_enc_param_.height, small_enc_param_.bitrate_kbps});
  }
  return layers;
}

// The screen has a single layer; the small layer's settings do not touch it.
std::vector<MrlVideoInfo> MrlClient::ScreenLayers() const {
  if (!screen_enc_param_) return {{kScreenDefaultWidth, kScreenDefaultHeight, kScreenDefaultBitrate}};
  return {{screen_enc_param_->width, screen_enc_param_->height, screen_enc_param_->bitrate_kbps}};
}

// The stream takes its audio settings as text, hence the conversions. CreateLocalStream reads them
// once for a new stream; the paths here that update an existing stream do not send them again.
std::map<std::string, std::string> MrlClient::CameraAudioOptions() const {
  const MrlJoinConfig& c = join_config_;
  return {
      {"echo_cancellation", BoolText(c.aec)},
      {"noise_suppression", BoolText(c.ns)},
      {"auto_gain_control", BoolText(c.agc)},
      {"auto_gain_control2", BoolText(c.agc2)},
      {"auto_gain_control2_db", FloatText(c.agc2_gain_db)},
      {"voice_detection", BoolText(c.voice_detection_enable)},
      {"agc2_adaptive_digital_init_gain_db", FloatText(c.agc2_adaptive_digital_init_gain_db)},
      {"aec_dump_file_enable", BoolText(c.aec_dump_enable)},
      {"aec_dump_file_path", c.aec_dump_file_path},
      {"noise_suppression_omlsa", BoolText(c.audio_omlsa_enable)},
      {"omlsa_gvalue2_path", c.audio_omlsa_file_path},
  };
}

// An explicit choice from SetNetworkQosParam wins. Without one the screen gets true, which is the
// value stored for kPreferDegradation, and the other types get false.
bool MrlClient::QosValue(int stream_type) const {
  auto it = qos_degradation_.find(stream_type);
  if (it != qos_degradation_.end()) return it->second;
  return stream_type == kScreen;
}

// Builds a stream from the stored settings but does not add it to the local user; the caller must
// do that, or GetLocalStream will not find it. With is_screen set, stream_type is ignored in
// favour of kScreen. Without it, each type takes the camera's encoder parameters and layers.
rtc::scoped_refptr<MrlStream> MrlClient::CreateLocalStream(int stream_type, bool is_screen) {
  // Null here means a screen without stored parameters; the four values below then fall back to
  // H264, 2000, 15 and 0.
  const VideoEncParam* params = is_screen ? (screen_enc_param_ ? &*screen_enc_param_ : nullptr)
                                          : &big_enc_param_;
  const std::string codec = params ? CodecName(params->codec_type) : "H264";
  const int bitrate = params ? params->bitrate_kbps : kScreenDefaultBitrate;
  const int fps = params ? params->fps : kScreenDefaultFps;
  const int orientation = params ? params->orientation_mode : 0;
  const int qos_type = is_screen ? kScreen : stream_type;
  auto svc = svc_enable_.find(qos_type);

  MrlStreamConfigBuilder b;
  b.SetIsLocal(true);
  // Both tracks start disabled, and EnableAudio and EnableVideo switch them on later. The stream
  // still declares video even when StartLocalAudio creates it, so the camera can join the same
  // stream afterwards.
  b.SetAudioEnable(false);
  b.SetVideoEnable(false);
  b.SetVideoProfile(1);
  b.SetHasVideo(true);
  b.SetVideoCodec(codec);
  b.SetFps(fps);
  b.SetVideoBitrate(bitrate);
  b.SetOrientationMode(orientation);
  b.SetNetworkQos(QosValue(qos_type) ? 1 : 0);
  // Left unset when SetUserVideoSvcEnable was not called for this type, which keeps "not chosen"
  // apart from "switched off".
  if (svc != svc_enable_.end()) b.SetUserVideoSvc(svc->second ? 1 : 0);
  if (is_screen) {
    // The random part gives every created stream an id of its own; the prefix makes screen streams
    // recognisable by id.
    b.SetStreamId("screen-" + rtc::CreateRandomUuid());
    b.SetStreamType(kScreen);
    b.SetStreamRole(1);
    b.SetHasAudio(false);
    b.SetSimulcastLayers(ScreenLayers());
  } else {
    const std::map<std::string, std::string> audio_options = CameraAudioOptions();
    b.SetStreamId(rtc::CreateRandomUuid());
    b.SetStreamType(stream_type);
    b.SetStreamRole(0);
    b.SetHasAudio(true);
    b.SetAudioCodec("OPUS");
    b.SetSimulcastLayers(CameraLayers());
    b.SetAudioQuality(audio_quality_);
    b.SetAudioProcessing(true);
    b.SetAudioOptions(audio_options);
    // The JSON copy serves the log line alone; the stream gets the map.
    Json::Value logged(Json::objectValue);
    for (const auto& [k, v] : audio_options) logged[k] = v;
    ZLOG(LS_INFO) << "create local video stream with audio config: " << JsonValueToString(logged);
  }
  rtc::scoped_refptr<MrlStreamConfig> config = MrlStreamConfigBuilder::CreateConfig(b);
  rtc::scoped_refptr<MrlStream> stream = MrlStream::Create(
      join_config_.room_internal_Id, join_config_.user_id, config, report_status_manager_,
      action_utils_, video_processor_, mtr_manager_, false, this, thread_);
  // A screen keeps to a target format when its parameters were set explicitly, not when the
  // defaults apply. StartLocalStream passes the same condition to SetVideoInfos for a screen that
  // already exists, so both paths have to agree.
  if (is_screen) stream->SetNeedTargetFormat(screen_enc_param_.has_value());
  stream->StartGetStatus(0);
  ZLOG(LS_INFO) << "create local stream, stream_id: " << stream->GetStreamId()
                << ", type: " << config->stream_type;
  return stream;
}

// The caller must have checked the room client and the local user. GetLocalStream also returns
// null when one of them is missing, and the AddStream line below uses both without a test.
rtc::scoped_refptr<MrlStream> MrlClient::GetOrCreateLocalStream(int stream_type) {
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(stream_type);
  if (stream) return stream;
  stream = CreateLocalStream(stream_type, false);
  room_client_->GetLocalUser()->AddStream(stream);
  return stream;
}

// ---- the engine's local operations ------------------------------------------------------

#define MRL_NEED_LOCAL_USER()                          \
  if (!room_client_) {                                 \
    ZLOG(LS_WARNING) << "room_client is nullptr";      \
    return;                                            \
  }                                                    \
  rtc::scoped_refptr<MrlUser> local = room_client_->GetLocalUser(); \
  if (!local) {                                        \
    ZLOG(LS_WARNING) << "local user is nullptr";       \
    return;                                            \
  }

// Starts capture and preview on a new or an existing stream. A screen is also published here if
// the role allows it; a camera or file stream is previewed and enabled, and its publishing is left
// to MuteLocalVideo or MuteLocalAudio.
void MrlClient::StartLocalStream(int stream_type, bool is_screen,
                                 rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source,
                                 VideoSink* sink) {
  // Besides returning early, the macro declares `local`, which is used below to add a new stream.
  MRL_NEED_LOCAL_USER();
  const int type = is_screen ? kScreen : stream_type;
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(type);
  if (stream) {
    // An existing stream still carries the settings it was created or last updated with.
    // Parameters stored since then without reaching it, such as a small layer set with apply_now
    // false or cleared screen parameters, are applied here.
    if (is_screen) {
      const int fps = screen_enc_param_ ? screen_enc_param_->fps : kScreenDefaultFps;
      const int orientation = screen_enc_param_ ? screen_enc_param_->orientation_mode : 0;
      stream->SetVideoInfos(ScreenLayers(), fps, orientation, screen_enc_param_.has_value());
    } else {
      stream->SetVideoInfos(CameraLayers(), big_enc_param_.fps, big_enc_param_.orientation_mode,
                            true);
    }
    stream->SetNetworkQosParam(QosValue(type) ? 1 : 0);
    stream->SetStreamRole(is_screen ? 1 : 0);
    auto svc = svc_enable_.find(type);
    if (svc != svc_enable_.end()) stream->SetUserVideoSvcEnable(svc->second);
  } else {
    stream = CreateLocalStream(type, is_screen);
    local->AddStream(stream);
  }
  // A null source or sink leaves what the stream already has, so a restart may pass neither.
  if (source) stream->SetOrUpdateVideoSource(source);
  if (sink) stream->AddSink(sink);
  stream->Preview();
  stream->EnableVideo(true);
  if (!is_screen) return;
  // The screen needs the anchor role to be published. Any other role keeps the local preview and
  // gets a log line instead of an error.
  if (join_config_.role == MrlJoinConfig::kRoleAnchor) {
    stream->Publish();
  } else {
    ZLOG(LS_INFO) << "Audience can't publish stream";
  }
}

// Swaps the source of a stream that already exists. A null source is ignored, so this cannot be
// used to detach one.
void MrlClient::UpdateVideoSource(int stream_type,
                                  rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source) {
  MRL_NEED_LOCAL_USER();
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(stream_type);
  if (!stream) {
    ZLOG(LS_WARNING) << "local stream is nullptr";
    return;
  }
  if (source) stream->SetOrUpdateVideoSource(source);
}

// The sink is not remembered: if the stream does not exist yet, the call is dropped with a warning
// and has to be repeated after the stream has been created.
void MrlClient::AddVideoSink(int stream_type, VideoSink* sink) {
  MRL_NEED_LOCAL_USER();
  if (!sink) return;
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(stream_type);
  if (!stream) {
    ZLOG(LS_WARNING) << "local stream is nullptr";
    return;
  }
  stream->AddSink(sink);
}

void MrlClient::RemoveSink(int stream_type, VideoSink* sink) {
  MRL_NEED_LOCAL_USER();
  if (!sink) return;
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(stream_type);
  if (!stream) {
    ZLOG(LS_WARNING) << "local stream is nullptr";
    return;
  }
  stream->RemoveSink(sink);
}

// The stream stays in the local user's record, so a later StartLocalStream finds it and reuses it
// under the same id. A camera stream also stays published if it was; MuteLocalVideo is the call
// that withdraws it.
void MrlClient::StopLocalStream(int stream_type) {
  MRL_NEED_LOCAL_USER();
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(stream_type);
  if (!stream) {
    ZLOG(LS_WARNING) << "local_stream is nullptr";
    return;
  }
  // Has to come before the test below, which unpublishes the screen once neither track is enabled.
  stream->EnableVideo(false);
  if (stream_type == kScreen && join_config_.role == MrlJoinConfig::kRoleAnchor &&
      !stream->IsAudioEnabled() && !stream->IsVideoEnabled()) {
    stream->UnPublish();
  }
  // Removes all sinks, so a caller that starts the stream again has to hand its sink over again.
  stream->ClearSink();
}

// Turns the video track on or off, then publishes or withdraws the stream to match. An audience
// member may mute but not unmute, since unmuting would publish.
void MrlClient::MuteLocalVideo(int stream_type, bool mute, bool only_existing) {
  MRL_NEED_LOCAL_USER();
  if (!mute && join_config_.role == MrlJoinConfig::kRoleAudience) {
    ZLOG(LS_WARNING) << "Audience can't publish stream.";
    return;
  }
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(stream_type);
  if (!stream) {
    // Without only_existing a missing stream is created even for a mute; it then has no enabled
    // track and goes to UnPublish below.
    if (only_existing) {
      ZLOG(LS_WARNING) << "local_stream is nullptr";
      return;
    }
    stream = CreateLocalStream(stream_type, false);
    local->AddStream(stream);
  }
  stream->EnableVideo(!mute);
  // One stream carries both tracks, so it stays published while either is on. Muting the camera
  // during a call with the microphone on therefore ends in Publish, and only when audio is off too
  // does it end in UnPublish.
  if (stream->IsVideoEnabled() || stream->IsAudioEnabled()) {
    stream->Publish();
  } else {
    stream->UnPublish();
  }
}

void MrlClient::MuteLocalAudio(bool mute) {
  MRL_NEED_LOCAL_USER();
  if (!mute && join_config_.role == MrlJoinConfig::kRoleAudience) {
    ZLOG(LS_WARNING) << "Audience can't publish stream.";
    return;
  }
  // The microphone travels on the camera stream, so unmuting it without a camera creates that
  // stream with video disabled. The macro above has made the checks GetOrCreateLocalStream relies
  // on.
  rtc::scoped_refptr<MrlStream> stream = GetOrCreateLocalStream(kCamera);
  stream->EnableAudio(!mute);
  if (stream->IsVideoEnabled() || stream->IsAudioEnabled()) {
    stream->Publish();
  } else {
    stream->UnPublish();
  }
}

void MrlClient::StartLocalAudio(int api_quality) {
  MRL_NEED_LOCAL_USER();
  // Stored before the stream is looked up, because CreateLocalStream reads audio_quality_; an
  // existing stream gets the value through its setter instead.
  audio_quality_ = API::ToAudioQuality(api_quality);
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(kCamera);
  if (stream) {
    stream->SetLocalAudioQuality(audio_quality_);
  } else {
    stream = CreateLocalStream(kCamera, false);
    local->AddStream(stream);
  }
  // Enables the track without publishing; MuteLocalAudio(false) is what sends the stream to the
  // room.
  stream->EnableAudio(true);
}

// Disables the track and leaves the stream published or not, as it was. MuteLocalAudio(true) is
// the call that may withdraw it.
void MrlClient::StopLocalAudio() {
  MRL_NEED_LOCAL_USER();
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(kCamera);
  if (!stream) {
    ZLOG(LS_WARNING) << "camera_stream is nullptr";
    return;
  }
  stream->EnableAudio(false);
}

// False means "off" as well as "no room, user or stream". The checks repeat those in
// GetLocalStream so that the log tells which one was missing.
bool MrlClient::GetLocalAudioEnabled() const {
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return false;
  }
  if (!room_client_->GetLocalUser()) {
    ZLOG(LS_WARNING) << "local user is nullptr";
    return false;
  }
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(kCamera);
  if (!stream) {
    ZLOG(LS_WARNING) << "camera_stream is nullptr";
    return false;
  }
  return stream->IsAudioEnabled();
}

// ---- encoder parameters --------------------------------------------------------------

bool MrlClient::AdjustSmallStreamParam(VideoEncParam* small, const VideoEncParam& big,
                                       bool force) {
  // A layer without area cannot be scaled; only a forced fallback makes one.
  const bool has_area = small->width > 0 && small->height > 0;
  // Negative sides are clamped to zero before the cast, which would otherwise turn them into huge
  // unsigned numbers. The product is taken in 64 bits, where two int sides cannot overflow it.
  const uint64_t small_area = static_cast<uint64_t>(std::max(small->width, 0)) *
                              static_cast<uint64_t>(std::max(small->height, 0));
  const uint64_t big_area = static_cast<uint64_t>(std::max(big.width, 0)) *
                            static_cast<uint64_t>(std::max(big.height, 0));
  if (has_area && small_area < big_area) {
    // Taking the larger of the two ratios keeps the big layer's shape and fits it into the
    // requested box. With 1280x720 and a request of 320x240 the ratios are 4 and 3, so the result
    // is 320x180. A request of 64x64 gives 20 and 11.25, is capped at 10 and becomes 128x72. Since
    // the small area is the lesser one, at least one ratio exceeds 1, so this never enlarges.
    const float scale =
        std::min(kMaxSmallScale, std::max(static_cast<float>(big.width) / small->width,
                                          static_cast<float>(big.height) / small->height));
    small->width = static_cast<int>(std::ceil(big.width / scale));
    small->height = static_cast<int>(std::ceil(big.height / scale));
  } else if (!force) {
    // Returns before anything is written, so a refused request leaves the caller's values as they
    // were.
    return false;
  } else {
    // The fallback ignores the request: half of each side and a quarter of the bitrate, so
    // 1280x720 at 1200 gives 640x360 at 300. The frame rate stays as requested, and the scaled
    // branch above keeps the requested bitrate as well.
    small->width = big.width / 2;
    small->height = big.height / 2;
    small->bitrate_kbps = big.bitrate_kbps / 4;
  }
  // Scaling can produce odd sides, which do not divide evenly into the half-size chroma planes of
  // 4:2:0 video. A big layer of 960x540 divided by 4 gives 240x135, which becomes 240x136.
  small->width = RoundUpEven(small->width);
  small->height = RoundUpEven(small->height);
  ZLOG(LS_INFO) << "adjust small stream enc param, width: " << small->width
                << ", height: " << small->height << ", fps: " << small->fps
                << ", bitrate: " << small->bitrate_kbps;
  return true;
}

// Values are stored before the room is checked, so parameters set before joining reach the stream
// when it is created. A missing value means different things: it returns the screen to its
// defaults, but leaves the camera's parameters alone.
void MrlClient::SetVideoEncoderParam(int stream_type, bool is_screen,
                                     const std::optional<VideoEncParam>& params) {
  if (is_screen) {
    screen_enc_param_ = params;
  } else {
    if (params) big_enc_param_ = *params;
    // The small layer has to follow the new big one, and force guarantees a result. If the big
    // layer drops to 320x180 while the small one is already 320x180, it is no longer smaller, so
    // the fallback makes it 160x90.
    if (small_stream_enabled_) AdjustSmallStreamParam(&small_enc_param_, big_enc_param_, true);
  }
  // Clearing the screen's parameters stops here; a running screen stream sees the defaults at its
  // next StartLocalStream.
  if (!params) return;
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return;
  }
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(is_screen ? kScreen : stream_type);
  if (!stream) return;
  stream->SetVideoInfos(is_screen ? ScreenLayers() : CameraLayers(), params->fps,
                        params->orientation_mode, true);
}

// The request is adjusted on a copy, so a refused one reports an error and leaves both the stored
// settings and the running layers untouched. Enabling twice is allowed and replaces the size;
// disabling twice ends with a warning.
void MrlClient::EnableSmallVideoStream(bool enable, bool apply_now, const VideoEncParam& params) {
  VideoEncParam small = params;
  if (enable && !AdjustSmallStreamParam(&small, big_enc_param_, false)) {
    if (client_observer_) {
      client_observer_->OnError(kSmallStreamInvalid, "small stream param is invalid");
    } else {
      ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    }
    return;
  }
  if (!enable && !small_stream_enabled_) {
    ZLOG(LS_WARNING) << "small stream already disabled";
    return;
  }
  small_stream_enabled_ = enable;
  small_enc_param_ = small;
  // The stored values are not lost: they take effect the next time CameraLayers is read, by a new
  // stream, a StartLocalStream or a change of the camera's encoder parameters.
  if (!apply_now) {
    ZLOG(LS_INFO) << "need_apply small config is false";
    return;
  }
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return;
  }
  rtc::scoped_refptr<MrlStream> camera = GetLocalStream(kCamera);
  if (camera) {
    // The full list is sent again, with or without the small entry, so this one call both adds and
    // removes the layer.
    camera->SetVideoInfos(CameraLayers(), big_enc_param_.fps, big_enc_param_.orientation_mode,
                          true);
  }
}

// The choice is kept per type whether or not a stream exists; CreateLocalStream and
// StartLocalStream look it up later.
void MrlClient::SetUserVideoSvcEnable(bool enable, int stream_type) {
  svc_enable_[stream_type] = enable;
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(stream_type);
  if (stream) stream->SetUserVideoSvcEnable(enable);
}

void MrlClient::SetNetworkQosParam(const MrlNetworkQosParam& param) {
  // The parameter carries the API's stream type, which must be converted before it can serve as a
  // key: QosValue and GetLocalStream work with the internal types.
  const int type = API::ToMrlStreamType(param.api_video_stream_type);
  const bool degrade = param.preference == MrlNetworkQosParam::kPreferDegradation;
  qos_degradation_[type] = degrade;
  rtc::scoped_refptr<MrlStream> stream = GetLocalStream(type);
  if (stream) stream->SetNetworkQosParam(degrade ? 1 : 0);
}

// Unlike the encoder parameters, the rotation is not stored here: without a camera stream the call
// has no effect, and it has to be made again once there is one. The same holds for the mirror
// setting below.
void MrlClient::SetVideoEncoderRotation(int rotation) {
  rtc::scoped_refptr<MrlStream> camera = GetLocalStream(kCamera);
  if (!camera) {
    ZLOG(LS_WARNING) << "camera stream is nullptr";
    return;
  }
  camera->SetVideoEncoderRotation(rotation);
}

void MrlClient::SetVideoEncoderMirror(int mirror) {
  rtc::scoped_refptr<MrlStream> camera = GetLocalStream(kCamera);
  if (!camera) {
    ZLOG(LS_WARNING) << "camera stream is nullptr";
    return;
  }
  camera->SetVideoEncoderMirror(mirror);
}

// ---- offers to the room ------------------------------------------------------------------

void MrlClient::OnStartStreamConnect(bool is_local, const std::string& stream_id,
                                     const MrlStreamInfo& info, const std::string& offer,
                                     uint32_t sdp_session) {
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return;
  }
  if (is_local) {
    SendPublishStream(stream_id, info, offer, sdp_session);
  } else {
    SendSubscribeStream(stream_id, info, offer, sdp_session);
  }
}

// Builds two documents from the same stream info: `options` is the request to the room, `action`
// is the record reported once the answer is in. A field that belongs in both has to be set twice.
// The caller has already checked room_client_.
void MrlClient::SendPublishStream(const std::string& stream_id, const MrlStreamInfo& info,
                                  const std::string& offer, uint32_t sdp_session) {
  // Taken from the offer's fmtp parameters for the audio codec, so the report shows what was
  // really offered. They go into `action` and not into the request.
  const bool dtx = HasFmtpParam(offer, info.audio_codec, "usedtx=1");
  const bool inband_fec = HasFmtpParam(offer, info.audio_codec, "useinbandfec=1");
  Json::Value options(Json::objectValue);
  options["sdpOffer"] = offer;
  options["doLoopback"] = false;
  options["audio"] = info.has_audio;
  options["video"] = info.has_video;
  options["width"] = info.width;
  options["height"] = info.height;
  options["audio_enable"] = info.audio_enable;
  options["video_enable"] = info.video_enable;
  // JsonCpp creates the nested objects on access and keeps members in a map, so this reference
  // stays valid while more keys are added.
  Json::Value& video = options["attribute"]["video"];
  video["w"] = info.width;
  video["h"] = info.height;
  video["fps"] = info.fps;
  video["bitrate"] = info.video_bps;
  video["codec"] = info.video_codec;
  Json::Value& audio = options["attribute"]["audio"];
  audio["bitrate"] = info.audio_bps;
  audio["codec"] = info.audio_codec;
  // Left out for a single layer, so the key's presence signals simulcast.
  if (info.simulcast > 1) options["simulcast"] = info.simulcast;
  Json::Value& ext = options["ext"];
  ext["streamType"] = info.stream_type == kFile ? "file" : info.stream_type == kScreen ? "screen"
                                                                                       : "camera";
  // A role other than 0 or 1 sends no "streamRole" at all.
  if (info.stream_role == 1) {
    ext["streamRole"] = "screen";
  } else if (info.stream_role == 0) {
    ext["streamRole"] = "camera";
  }
  ext["stereo"] = info.stereo == 1;

  Json::Value action(Json::objectValue);
  action["microphoneId"] = "audio device";
  action["cameraId"] = "cameraId test";
  action["stream"] = stream_id;
  action["audio"] = info.has_audio;
  action["video"] = info.has_video;
  action["audio_enable"] = info.audio_enable;
  action["video_enable"] = info.video_enable;
  Json::Value& a_video = action["attribute"]["video"];
  a_video["w"] = info.width;
  a_video["h"] = info.height;
  a_video["bitrate"] = info.video_bps;
  a_video["fps"] = info.fps;
  a_video["codec"] = info.video_codec;
  Json::Value& a_audio = action["attribute"]["audio"];
  a_audio["bitrate"] = info.audio_bps;
  a_audio["codec"] = info.audio_codec;
  a_audio["dtx"] = dtx;
  a_audio["inbandFEC"] = inband_fec;
  ZcoreGlobalRtcResource* resource = ZcoreGlobalRtcResource::Instance(false);
  // Without the shared resource the report says false instead of failing.
  a_audio["adaption"] = resource ? resource->audio_network_adaptor() : false;

  room_client_->PublishStream(
      join_config_.room_internal_Id, join_config_.user_id, stream_id, options,
      [this, action, sdp_session](rtc::scoped_refptr<MrlStreamInterface> s,
                                  const std::string& answer, const Json::Value& result) {
        // Reported before the stream is tested: the room's success is recorded even if there is no
        // stream left to take the answer.
        if (action_utils_) action_utils_->SendActionSuccess("publish", action, result);
        MrlStream* stream = AsStream(s);
        if (!stream) {
          ZLOG(LS_WARNING) << "stream is nullptr";
          return;
        }
        stream->OnSetAnswer(answer, sdp_session);
      });
}

void MrlClient::SendSubscribeStream(const std::string& stream_id, const MrlStreamInfo& info,
                                    const std::string& offer, uint32_t sdp_session) {
  Json::Value options(Json::objectValue);
  options["audio"] = info.has_audio;
  options["video"] = info.has_video;
  options["audio_enable"] = info.audio_enable;
  options["video_enable"] = info.video_enable;
  options["sdpOffer"] = offer;
  // The profile matters when there are several layers to choose from, or in a big silent room;
  // otherwise the key is omitted.
  if (IsBigSilentRoom() || info.simulcast > 1) options["profile"] = info.video_profile;

  Json::Value action(Json::objectValue);
  // These are the enabled flags, whereas the publish report puts has_audio and has_video under the
  // same two keys.
  action["audio"] = info.audio_enable;
  action["video"] = info.video_enable;
  action["remote_id"] = info.user_id;
  action["stream"] = stream_id;
  room_client_->SubScribeStream(
      join_config_.room_internal_Id, join_config_.user_id, stream_id, info.user_id, options,
      [this, action, sdp_session](rtc::scoped_refptr<MrlStreamInterface> s,
                                  const std::string& answer, const Json::Value& result) {
        if (action_utils_) action_utils_->SendActionSuccess("subscribe", action, result);
        MrlStream* stream = AsStream(s);
        if (!stream) {
          ZLOG(LS_WARNING) << "stream is nullptr";
          return;
        }
        stream->OnSetAnswer(answer, sdp_session);
      });
}

void MrlClient::OnStopStreamConnect(const std::string& stream_id, bool is_local) {
  // Done before the room check, so that a stopped stream leaves the retries even when there is no
  // room to tell.
  RemoveFromRetries(stream_id, true);
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return;
  }
  if (is_local) {
    room_client_->UnPublishStream(join_config_.room_internal_Id, join_config_.user_id, stream_id);
  } else {
    room_client_->UnSubscribeStream(join_config_.room_internal_Id, join_config_.user_id,
                                    stream_id);
  }
}

}  // namespace zelk
