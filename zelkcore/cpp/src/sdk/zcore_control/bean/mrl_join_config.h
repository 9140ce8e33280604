#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_JOIN_CONFIG_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_JOIN_CONFIG_H_

#include <cstdint>
#include <optional>
#include <string>

namespace zelk {

// The configuration of one room: the engine fills it from the room
// parameters, the VT answer and the device record before the room is
// entered; room control reads it for the room's life.
struct MrlJoinConfig {
  static constexpr int32_t kRoleAnchor = 20;
  static constexpr int32_t kRoleAudience = 21;
  static constexpr int32_t kRoomTypeNormal = 0;
  static constexpr int32_t kRoomTypeBig = 1;
  // The endpoint of error reports until the server settings name another.
  // The host is reserved so that a default never leaves the machine.
  static constexpr const char* kDefaultErrorReportUrl = "https://report.zelk.invalid/zelksdkreport";

  // Identity.
  std::string app_id;
  std::string room_id;
  std::string room_internal_Id;  // room id, "@", app id: the room key
  std::string user_id;
  std::string client_id;  // room key, "@", user id
  std::string token;
  std::string error_report_url = kDefaultErrorReportUrl;
  std::string user_sig;
  int32_t role = kRoleAnchor;
  // The join result replaces both with the server's values.
  int32_t room_type = kRoomTypeNormal;
  bool silence = false;

  // Signalling.
  bool quic_enabled = true;  // try the KCP transport of a node first
  int32_t connect_timeout_ms = 10000;
  std::string custom_info;    // a JSON object text merged into the join request
  std::string proxies_info;   // the node list text of the VT answer
  std::string client_ip;
  std::string canary;
  std::string comments;
  bool speed_connect = false;  // race the nodes instead of trying them in turn
  std::string field_trial;
  bool log_report = true;

  // Report thresholds of the VT answer.
  int32_t meet_call_quality_upload_rate_interval = 2;
  int32_t video_loss_rate_threshold = 25;
  int32_t audio_loss_rate_threshold = 30;
  int32_t down_video_loss_rate_threshold = 25;
  int32_t down_audio_loss_rate_threshold = 30;
  int32_t send_frame_rate_threshold = 2;
  int32_t video_frame_render_interval_threshold = 600;
  int32_t audio_frame_render_interval_threshold = 200;

  // From the device record.
  std::string device;
  std::string version;

  // Whether remote streams are received without being asked for.
  bool auto_recv_audio = true;
  bool auto_recv_video = true;

  // Audio processing of the camera stream.
  bool aec = true;
  bool ns = true;
  bool agc = false;
  bool agc2 = true;
  float agc2_gain_db = 10.0f;
  bool voice_detection_enable = true;
  float agc2_adaptive_digital_init_gain_db = 20.0f;
  std::optional<int32_t> ns_level;  // set only by the server's audio settings
  bool aec_dump_enable = false;
  bool audio_omlsa_enable = false;
  std::string audio_omlsa_file_path;
  std::string aec_dump_file_path;

  // The application's switch of video adaptation: -1 unset, 1 on, 0 off.
  int32_t video_adaption_control = -1;

  bool IsSilentRoom() const { return room_type == kRoomTypeBig && silence; }
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_JOIN_CONFIG_H_
