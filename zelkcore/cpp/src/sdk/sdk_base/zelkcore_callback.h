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

// The application's receiver of the engine's periodic reports. Each call
// comes on a report thread of its own, with no engine lock held, so it may
// call back into the engine; the arrays are freed when it returns.
class ZELKCoreCallback {
 public:
  virtual ~ZELKCoreCallback() = default;
  virtual void OnStatistics(const ZELKCoreStatistics& statistics) = 0;
  virtual void OnUserVoiceVolume(const ZELKCoreVolumeInfo* entries, int32_t count,
                                 int32_t total_volume) = 0;
  virtual void OnNetworkQuality(int32_t count, const ZELKCoreCollectionQuality* entries) = 0;
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_ZELKCORE_CALLBACK_H_
