#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_REPORT_STATS_BEAN_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_REPORT_STATS_BEAN_H_

#include <json/json.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_base.h"
#include "api/task_queue/task_queue_factory.h"
#include "sdk/sdk_base/mrl_report_channel.h"
#include "sdk/sdk_base/zelkcore_callback.h"
#include "sdk/sdk_base/zelkcore_device_metrics_provider.h"
#include "sdk/zcore_control/bean/mrl_stats_snapshot.h"
#include "sdk/zcore_control/bean/mrl_stream_info.h"

namespace zelk {

// Turns the streams' statistics snapshots into "stats" reports on the
// report channel and into the application's periodic statistics, network
// quality and voice volume callbacks. Snapshots come on the streams'
// threads; the two periodic callbacks run on task queues of their own and
// are made with no lock of this object held, so they may call back in.
class MrlReportStatsBean {
 public:
  // Where "headerPosition" comes from; by default the process-wide
  // resources' playout position.
  using PlayoutPosition = std::function<int32_t()>;

  static constexpr int kDefaultStatisticsIntervalMs = 2000;
  static constexpr int kDefaultVolumeIntervalMs = 100;
  static constexpr int64_t kPlayoutPositionMaxAgeMs = 1500;

  explicit MrlReportStatsBean(webrtc::TaskQueueFactory* task_queue_factory,
                              PlayoutPosition playout_position = nullptr);
  ~MrlReportStatsBean();
  MrlReportStatsBean(const MrlReportStatsBean&) = delete;
  MrlReportStatsBean& operator=(const MrlReportStatsBean&) = delete;

  // Borrowed; null removes. Waits for a callback in flight to return,
  // unless called from that callback.
  void SetCallback(ZELKCoreCallback* callback);
  void SetDeviceMetricsProvider(ZELKCoreDeviceMetricsProvider* provider);
  void SetDataChannel(MrlReportChannel* channel);
  void SetCallId(const std::string& call_id);
  void SetStallThresholds(int min_frame_rate, int max_interframe_delay_ms);

  // One snapshot of one stream: an entry for the next statistics callback
  // and, with a channel, one "stats" report.
  void OnStreamStats(const MrlStreamInfo& info, rtc::scoped_refptr<MrlStatsSnapshot> snapshot);

  void StartStatistics(int interval_ms);
  void StopStatistics();
  void StartVolumeEvaluation(int interval_ms);
  void StopVolumeEvaluation();
  // 0 is not stored; above 100 is 100.
  void SetUserVolume(const std::string& user_id, int volume);

  // Adds "callId" to the JSON `text` and sends it; nothing without a
  // channel or when the text does not parse.
  void SendWithCallId(const std::string& text);

  // The "stats" report of a snapshot, as sent (without "ts" fixed: it is
  // the server time of the call). Runs the stutter tests, so it changes
  // what the next snapshot of the stream is compared with.
  Json::Value BuildReportStats(const MrlStreamInfo& info, const MrlStatsSnapshot& snapshot);

  // 1 best to 6 worst, from the link's RTT (ms) and an entry's loss (%).
  static int Quality(int64_t rtt_ms, int64_t loss);

 private:
  struct RemoteEntry {
    std::string user_id;
    ZELKCoreRemoteStatistics stats;
  };
  struct StutterCounters {
    int64_t concealed_samples = 0;
    int64_t concealment_events = 0;
    int64_t total_samples_received = 0;
  };

  bool AudioStutter(const MrlStreamInfo& info, const MrlStatsSnapshot& s);
  bool VideoStutter(const MrlStreamInfo& info, const MrlStatsSnapshot& s) const;
  int32_t PlayoutPositionCached();
  void AddEntry(const MrlStreamInfo& info, const MrlStatsSnapshot& s, int app_cpu,
                int system_cpu);
  ZELKCoreCallback* BeginDelivery();
  void EndDelivery();
  void StatisticsTask(uint64_t generation);
  void VolumeTask(uint64_t generation);

  PlayoutPosition playout_position_;

  // Guards everything below down to the volume mutex.
  std::mutex mutex_;
  ZELKCoreCallback* callback_ = nullptr;
  // Callbacks under way, which SetCallback waits for.
  int deliveries_ = 0;
  std::condition_variable deliveries_done_;
  ZELKCoreDeviceMetricsProvider* provider_ = nullptr;
  MrlReportChannel* channel_ = nullptr;
  std::string call_id_;
  int min_frame_rate_ = 2;
  int max_interframe_delay_ms_ = 600;
  int statistics_interval_ms_ = kDefaultStatisticsIntervalMs;
  bool statistics_running_ = false;
  // A restart ends the chain of the run before it.
  uint64_t statistics_generation_ = 0;
  std::vector<ZELKCoreLocalStatistics> local_entries_;
  std::vector<RemoteEntry> remote_entries_;
  ZELKCoreStatistics totals_;
  int32_t playout_position_value_ = -1;
  int64_t playout_position_time_ms_ = 0;
  bool playout_position_known_ = false;
  std::map<std::string, StutterCounters> stutter_;  // by stream id

  std::mutex volume_mutex_;
  int volume_interval_ms_ = kDefaultVolumeIntervalMs;
  bool volume_running_ = false;
  uint64_t volume_generation_ = 0;
  std::map<std::string, int> volumes_;

  // Last, so they go first: their running tasks finish before the state
  // they use is gone.
  std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter> statistics_queue_;
  std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter> volume_queue_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_REPORT_STATS_BEAN_H_
