#ifndef VT_ZCORE_VT_RESULT_H_
#define VT_ZCORE_VT_RESULT_H_

#include <cstdint>
#include <string>

namespace zelk {

// The service settings of one client id, as a VT answer gives them. The
// defaults are what a room gets from an answer that leaves a key out.
struct ZcoreVTResult {
  // Copied from the request.
  std::string app_id;
  std::string room_id;
  std::string user_id;
  std::string sig;
  std::string comments;

  std::string ut;          // the access token, whole
  std::string services;    // "services" as compact JSON
  std::string collection;  // data-channel server URL
  std::string detectors;   // sniffer URL
  std::string client_ip;
  std::string canary;      // "name,value,name,value" from the token payload
  std::string trace;
  int32_t m = 0;           // token kind; only 0 can enter a room

  uint8_t proxy_connect_strategy = 0;  // 0 sequence, 1 compete
  uint8_t log_report = 1;              // never set by an answer

  // "report"."rtc"
  int32_t meet_call_quality_upload_rate_interval = 2;
  int32_t video_loss_rate_threshold = 25;
  int32_t audio_loss_rate_threshold = 30;
  int32_t down_video_loss_rate_threshold = 25;
  int32_t down_audio_loss_rate_threshold = 30;
  int32_t send_frame_rate_threshold = 2;
  int32_t video_frame_render_interval_threshold = 600;
  int32_t audio_frame_render_interval_threshold = 200;

  // "settings"
  int32_t sdk_quic_enabled = 1;
  int32_t sdk_kcp_timeout = 10000;
  double audio_opus_encode_redundancy = 10.0;  // from "report"."rtc", when > 0
  int32_t sdk_tcc_enabled = 0;
  int32_t sdk_video_adaption_enabled = 0;
  int32_t sdk_svc_enabled = 0;
  // Bits of the hexadecimal "extend" text.
  int32_t extend_svc = 0;        // bit 2: 2
  int32_t extend_x264 = 0;       // bit 6: 32
  int32_t extend_audio_dn2 = 0;  // bit 12: 2048
  uint8_t extend_omlsa = 0;      // bit 13: 1
  std::string sdk_video_svc_mode = "L1T4";
  int32_t sdk_video_can_close_enabled = 1;
  int32_t sdk_audio_adaption_enabled = 0;
  int32_t sdk_fec_redundancy_enabled = 0;
  std::string sdk_fec_version = "1.0";
  int32_t sdk_base_on_demand_enabled = 0;
  int32_t mtr_report_interval = 0;  // seconds; 0: no route probes
};

}  // namespace zelk

#endif  // VT_ZCORE_VT_RESULT_H_
