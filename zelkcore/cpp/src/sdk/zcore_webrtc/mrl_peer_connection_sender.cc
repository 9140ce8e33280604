// MrlPeerConnection: the local stream and the shape of the video sender.
#include <sstream>

#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_webrtc/mrl_peer_connection.h"
#include "sdk/zcore_webrtc/mrl_simulcast_encodings.h"

namespace zelk {
namespace {

constexpr uint32_t kReportLogType = 3;

// A null track_id accepts any video sender; otherwise the sender's own id must match too. A sender
// keeps the id it got at creation, so after ReplaceVideoTrack puts "v1" on the sender made for
// "v0", a lookup by "v0" still finds it.
rtc::scoped_refptr<webrtc::RtpSenderInterface> FirstVideoSender(
    webrtc::PeerConnectionInterface* pc, const std::string* track_id) {
  for (const auto& sender : pc->GetSenders()) {
    if (sender->media_type() != cricket::MEDIA_TYPE_VIDEO) continue;
    if (track_id && sender->id() != *track_id) continue;
    return sender;
  }
  return nullptr;
}

}  // namespace

void MrlPeerConnection::AddLocalStream(rtc::scoped_refptr<webrtc::MediaStreamInterface> stream) {
  local_stream_ = stream;
  if (!pc_ || !stream) {
    ZLOG(LS_ERROR) << (pc_ ? "local_stream_ is nullptr" : "pc is nullptr");
    return;
  }
  if (sdp_semantics_ == webrtc::SdpSemantics::kPlanB) {
    pc_->AddStream(stream.get());
    return;
  }
  // Audio tracks are added here but video isn't. AddTrack takes no encodings, and the number of
  // simulcast layers has to be fixed when the sender is made, so the video track goes in through
  // AddTransceiver, reached from ConfigSenderParameters.
  for (const auto& track : stream->GetAudioTracks()) {
    auto result = pc_->AddTrack(track, {stream->id()});
    if (!result.ok()) ZLOG(LS_ERROR) << "AddTrack failed: " << result.error().message();
  }
  local_stream_added_ = true;
  ConfigSenderParameters(true, true);
}

void MrlPeerConnection::ConfigSenderParameters(bool encodings, bool degradation) {
  if (!local_stream_) {
    ZLOG(LS_ERROR) << "local_stream_ is nullptr";
    return;
  }
  if (sdp_semantics_ == webrtc::SdpSemantics::kUnifiedPlan) {
    LoadUnifiedPlan(encodings, degradation);
  } else {
    LoadPlanB(encodings, degradation);
  }
}

// Goes to LoadPlanB under Unified Plan as well, because that path edits the existing sender.
// LoadUnifiedPlan with encodings set would call AddTransceiver again and give the connection a
// second video sender.
void MrlPeerConnection::UpdateSenderEncParams() {
  if (!local_stream_added_) return;
  if (!local_stream_) {
    ZLOG(LS_ERROR) << "local_stream_ is nullptr";
    return;
  }
  LoadPlanB(true, false);
}

void MrlPeerConnection::UpdateSenderDegradationPreference() {
  if (!local_stream_added_) return;
  if (!local_stream_) {
    ZLOG(LS_ERROR) << "local_stream_ is nullptr";
    return;
  }
  LoadPlanB(false, true);
}

bool MrlPeerConnection::ReplaceVideoTrack(rtc::scoped_refptr<webrtc::VideoTrackInterface> track) {
  // A closed wrapper has no connection, whatever its state says.
  if (state_ == ConnectionState::kClosed || !pc_) return false;
  rtc::scoped_refptr<webrtc::RtpSenderInterface> sender = FirstVideoSender(pc_.get(), nullptr);
  return sender ? sender->SetTrack(track.get()) : false;
}

// Dereferences local_stream_ without a check, so the caller must have made it, as
// ConfigSenderParameters does. With no layers configured it returns before touching the
// connection, and no video sender is created.
void MrlPeerConnection::LoadUnifiedPlan(bool encodings, bool degradation) {
  if (!pc_ || !media_config_) return;
  webrtc::VideoTrackVector tracks = local_stream_->GetVideoTracks();
  if (tracks.empty() || media_config_->layers.empty()) return;
  std::string text = "id = " + connection_id_;
  if (encodings) {
    webrtc::RtpTransceiverInit init;
    init.stream_ids = {local_stream_->id()};
    init.send_encodings = BuildSimulcastEncodings(*media_config_, &text);
    auto result = pc_->AddTransceiver(tracks[0], init);
    if (!result.ok()) {
      ZLOG(LS_ERROR) << "ChangeSender : simulcast fail : " << init.send_encodings.size() << " : "
                     << result.error().message();
      // Leaves before the degradation step and the report, which would otherwise describe a sender
      // that doesn't exist.
      ConnectFailed_w(result.error().message());
      return;
    }
  }
  if (degradation) {
    const webrtc::DegradationPreference preference =
        ToDegradationPreference(media_config_->network_qos);
    // Covers each video sender on the connection, where LoadPlanB changes just the one that
    // matches the stream's first video track.
    for (const auto& sender : pc_->GetSenders()) {
      if (sender->media_type() != cricket::MEDIA_TYPE_VIDEO) continue;
      webrtc::RtpParameters params = sender->GetParameters();
      params.degradation_preference = preference;
      text += ", d_p = " + std::to_string(static_cast<int>(preference));
      sender->SetParameters(params);
    }
  }
  ZLOG_REPORT(LS_INFO, rtc::GetStreamLogModule(is_local_), kReportLogType) << text;
}

void MrlPeerConnection::LoadPlanB(bool encodings, bool degradation) {
  if (!pc_ || !media_config_ || !local_stream_) return;
  webrtc::VideoTrackVector tracks = local_stream_->GetVideoTracks();
  if (tracks.empty() || media_config_->layers.empty()) return;
  const std::string track_id = tracks[0]->id();
  rtc::scoped_refptr<webrtc::RtpSenderInterface> sender = FirstVideoSender(pc_.get(), &track_id);
  if (!sender) return;
  // SetParameters must be given the parameters that GetParameters returned, since WebRTC checks
  // their transaction id. Both settings are therefore edited into this one copy and sent in a
  // single call.
  webrtc::RtpParameters params = sender->GetParameters();
  std::string text;
  if (encodings) UpdateSenderEncodings(*media_config_, &params.encodings, &text);
  if (degradation) {
    const webrtc::DegradationPreference preference =
        ToDegradationPreference(media_config_->network_qos);
    params.degradation_preference = preference;
    text += "d_p = " + std::to_string(static_cast<int>(preference));
  }
  ZLOG(LS_INFO) << "LoadPlanB" << text;
  sender->SetParameters(params);
}

}  // namespace zelk
