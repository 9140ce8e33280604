#ifndef SDK_SDK_BASE_ZELKCORE_CALLBACK_H_
#define SDK_SDK_BASE_ZELKCORE_CALLBACK_H_

#include <cstdint>

namespace zelk {

// One local stream's entry in the statistics callback. The first eight
// fields are what the bindings read, in this order; `packet_loss` only
// feeds the quality.
struct ZELKCoreLocalStatistics {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
  int32_t video_bitrate = 0;  // kbit/s
  int32_t reserved = 0;
  int32_t audio_bitrate = 0;              // kbit/s
  int32_t available_send_bandwidth = 0;   // kbit/s
  int32_t stream_type = 0;                // 0 small, 1 big, 2 screen
  int32_t packet_loss = 0;                // percent
};

// One remote stream's entry: the user id (owned by whoever fills the
// record), fifteen integers and the stream type, as the bindings read them.
struct ZELKCoreRemoteStatistics {
  const char* user_id = nullptr;
  int32_t packet_loss = 0;  // percent
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
  int32_t video_bitrate = 0;                // kbit/s, download
  int32_t audio_bitrate = 0;                // kbit/s, download
  int32_t available_receive_bandwidth = 0;  // kbit/s
  int32_t jitter_buffer_ms = 0;             // video
  int32_t reserved[7] = {};
  int32_t stream_type = 0;
};

// The link as a whole and the entries gathered since the last call. The
// arrays live for the call only.
struct ZELKCoreStatistics {
  uint32_t app_cpu = 0;
  uint32_t system_cpu = 0;
  uint32_t upload_loss = 0;    // percent
  uint32_t download_loss = 0;  // percent
  uint32_t rtt = 0;            // ms
  uint64_t bytes_sent = 0;
  uint64_t bytes_received = 0;
  const ZELKCoreLocalStatistics* local_stats = nullptr;
  int32_t local_stats_count = 0;
  const ZELKCoreRemoteStatistics* remote_stats = nullptr;
  int32_t remote_stats_count = 0;
};

struct ZELKCoreVolumeInfo {
  const char* user_id = nullptr;
  int32_t volume = 0;  // 0 to 100
  int32_t reserved = 0;
};

struct ZELKCoreCollectionQuality {
  const char* user_id = nullptr;  // "0": the local user
  int32_t quality = 0;            // 1 best to 6 worst
};

// The application's receiver of the engine's events. Every operation comes
// on "zelkcore_notify_thread" except OnStatistics, OnUserVoiceVolume and
// OnNetworkQuality, which come on report threads of their own with no
// engine lock held (their arrays are freed when they return). Any of them
// may call back into the engine. Texts live for the call only. Reserved
// slots are never called.
class ZELKCoreCallback {
 public:
  virtual ~ZELKCoreCallback() = default;

  virtual void OnError(int32_t /*code*/, const char* /*message*/) {}
  virtual void OnWarning(int32_t /*code*/, const char* /*message*/) {}
  // Elapsed milliseconds on success, the error code on failure.
  virtual void OnEnterRoom(int32_t /*result*/) {}
  virtual void OnSyncRoom() {}
  virtual void OnExitRoom(int32_t /*reason*/) {}
  virtual void OnSwitchRole(int32_t /*code*/, const char* /*message*/) {}
  virtual void OnQueryUser(const char** /*queried_ids*/, int32_t /*queried_count*/,
                           const char** /*returned_ids*/, int32_t /*returned_count*/) {}
  virtual void OnReservedEvent1() {}
  virtual void OnReservedEvent2() {}
  virtual void OnReservedEvent3() {}
  virtual void OnRecvCustomCmdMsg(const char* /*user_id*/, int32_t /*cmd_id*/, int32_t /*seq*/,
                                  const char* /*message*/, int32_t /*length*/) {}
  virtual void OnMissCustomCmdMsg(const char* /*user_id*/, int32_t /*cmd_id*/, int32_t /*error_code*/,
                                  int32_t /*missed*/) {}
  virtual void OnRecvSEIMsg(const char* /*user_id*/, const char* /*message*/, int32_t /*length*/) {}
  virtual void OnRemoteUserEnterRoom(const char* /*user_id*/) {}
  virtual void OnRemoteUserLeaveRoom(const char* /*user_id*/, int32_t /*reason*/) {}
  virtual void OnUserVideoAvailable(const char* /*user_id*/, bool /*available*/) {}
  virtual void OnUserSubStreamAvailable(const char* /*user_id*/, bool /*available*/) {}
  virtual void OnUserAudioAvailable(const char* /*user_id*/, bool /*available*/) {}
  virtual void OnLocalVideoFallback(bool /*fallback*/) {}
  virtual void OnRemoteVideoFallback(const char* /*user_id*/, bool /*fallback*/) {}
  // `stream_type` is the interface's (0 big, 2 sub).
  virtual void OnControlStreamFailed(const char* /*user_id*/, int32_t /*stream_type*/,
                                     int32_t /*control_type*/, bool /*mute*/) {}
  virtual void OnFirstAudioFrame(const char* /*user_id*/) {}
  virtual void OnFirstVideoFrameDecoded(const char* /*user_id*/, int32_t /*stream_type*/, int32_t /*width*/,
                                        int32_t /*height*/) {}
  virtual void OnSendFirstLocalVideoFrame(int32_t /*stream_type*/) {}
  virtual void OnSendFirstLocalAudioFrame() {}
  virtual void OnUserVideoSizeChanged(const char* /*user_id*/, int32_t /*stream_type*/, int32_t /*width*/,
                                      int32_t /*height*/) {}
  virtual void OnStatistics(const ZELKCoreStatistics& statistics) = 0;
  virtual void OnReservedEvent4() {}
  virtual void OnConnectionLost() {}
  virtual void OnTryToReconnect() {}
  virtual void OnConnectionRecovery() {}
  virtual void OnUserVoiceVolume(const ZELKCoreVolumeInfo* entries, int32_t count,
                                 int32_t total_volume) = 0;
  virtual void OnScreenCaptureStarted() {}
  virtual void OnScreenCapturePaused(int32_t /*reason*/) {}
  virtual void OnScreenCaptureResumed(int32_t /*reason*/) {}
  virtual void OnScreenCaptureStoped(int32_t /*reason*/) {}
  virtual void OnReservedEvent5() {}
  virtual void OnReservedEvent6() {}
  virtual void OnReservedEvent7() {}
  virtual void OnReservedEvent8() {}
  virtual void OnReservedEvent9() {}
  virtual void OnReservedEvent10() {}
  virtual void OnReservedEvent11() {}
  virtual void OnNetworkQuality(int32_t count, const ZELKCoreCollectionQuality* entries) = 0;
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_ZELKCORE_CALLBACK_H_
