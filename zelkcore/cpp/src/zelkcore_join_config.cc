#include "zelkcore_join_config.h"

#include <sstream>

#include "vt/zcore_vt_log_text.h"

namespace zelk {
namespace {

std::string Text(const char* text) { return text ? text : ""; }
const char* Bool(bool value) { return value ? "true" : "false"; }

const char* RoomTypeToString(int32_t room_type) {
  switch (room_type) {
    case MrlJoinConfig::kRoomTypeNormal:
      return "normal";
    case MrlJoinConfig::kRoomTypeBig:
      return "big";
    default:
      return "";
  }
}

}  // namespace

const char* RoleToString(int32_t role) {
  switch (role) {
    case MrlJoinConfig::kRoleAnchor:
      return "anchor";
    case MrlJoinConfig::kRoleAudience:
      return "audience";
    default:
      return "";
  }
}

void FillJoinConfig(MrlJoinConfig* config, const ZELKCoreRoomParams& params,
                    const ZcoreVTResult& result, const MrlDeviceInfo& device) {
  config->app_id = Text(params.appId);
  config->room_id = Text(params.roomId);
  config->user_id = Text(params.userId);
  config->role = params.role;
  config->custom_info = Text(params.customInfo);
  config->field_trial = Text(params.fieldTrial);
  config->room_internal_Id = config->room_id + "@" + config->app_id;
  config->client_id = config->room_internal_Id + "@" + config->user_id;

  config->token = result.ut;
  config->user_sig = result.sig;
  config->proxies_info = result.services;
  config->client_ip = result.client_ip;
  config->canary = result.canary;
  config->comments = result.comments;
  config->speed_connect = result.proxy_connect_strategy == 1;
  config->log_report = result.log_report != 0;
  config->meet_call_quality_upload_rate_interval = result.meet_call_quality_upload_rate_interval;
  config->video_loss_rate_threshold = result.video_loss_rate_threshold;
  config->audio_loss_rate_threshold = result.audio_loss_rate_threshold;
  config->down_video_loss_rate_threshold = result.down_video_loss_rate_threshold;
  config->down_audio_loss_rate_threshold = result.down_audio_loss_rate_threshold;
  config->send_frame_rate_threshold = result.send_frame_rate_threshold;
  config->video_frame_render_interval_threshold = result.video_frame_render_interval_threshold;
  config->audio_frame_render_interval_threshold = result.audio_frame_render_interval_threshold;
  config->quic_enabled = result.sdk_quic_enabled == 1;
  config->connect_timeout_ms = result.sdk_kcp_timeout;
  config->audio_omlsa_enable = result.extend_omlsa != 0;

  config->device = device.device;
  config->version = device.version;
}

std::string RoomParamsToString(const MrlJoinConfig& c) {
  std::ostringstream out;
  out << "room_params:["
      << " appId: " << c.app_id << " roomId: " << c.room_id << " userId: " << c.user_id
      << " token: " << kVTLogMask << " errorReportUrl: " << c.error_report_url
      << " userSig: " << kVTLogMask << " role: " << RoleToString(c.role)
      << " roomType: " << RoomTypeToString(c.room_type) << " silence: " << Bool(c.silence)
      << " proxiesInfo: " << VTTextForLog(c.proxies_info) << " clientIp: " << c.client_ip
      << " canary: " << c.canary << " speedConnect: " << Bool(c.speed_connect)
      << " fieldTrial: " << c.field_trial << " logReport: " << Bool(c.log_report)
      << " auto_recv_audio: " << Bool(c.auto_recv_audio)
      << " auto_recv_video: " << Bool(c.auto_recv_video) << "]";
  return out.str();
}

}  // namespace zelk
