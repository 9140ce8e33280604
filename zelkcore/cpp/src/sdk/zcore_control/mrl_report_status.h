#ifndef SDK_ZCORE_CONTROL_MRL_REPORT_STATUS_H_
#define SDK_ZCORE_CONTROL_MRL_REPORT_STATUS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "api/scoped_refptr.h"
#include "api/stats_types.h"
#include "api/task_queue/task_queue_factory.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_invoker_helper.h"
#include "sdk/zcore_control/bean/mrl_report_stats_bean.h"
#include "sdk/zcore_control/bean/mrl_stats_snapshot.h"
#include "sdk/zcore_control/mrl_report_status_stream.h"

namespace zelk {

// Polls one stream at its interval and turns each answer into a snapshot
// with the rates against the one before. Lives on the manager's thread;
// the answers come on the platform's.
class MrlReportStatusData : public webrtc::StatsObserver {
 public:
  MrlReportStatusData(const std::string& report_id, rtc::Thread* thread,
                      rtc::scoped_refptr<MrlReportStatusStream> stream, int interval_ms);

  const std::string& report_id() const { return report_id_; }
  int interval_ms() const { return interval_ms_; }
  void set_interval_ms(int interval_ms) { interval_ms_ = interval_ms; }
  bool paused() const { return paused_; }
  void set_paused(bool paused) { paused_ = paused; }
  bool active() const { return active_; }

  // The delay of the next poll, keeping the cadence of the scheduled ones.
  int NextPollDelayMs();
  // A poll is due: advances the schedule and asks the stream unless paused.
  void Poll();
  // Inactive from now on; answers still under way are dropped.
  void Destroy();

  void OnComplete(const webrtc::StatsReports& reports) override;

 protected:
  ~MrlReportStatusData() override;

 private:
  void OnSnapshot(rtc::scoped_refptr<MrlStatsSnapshot> snapshot);

  const std::string report_id_;
  // Guards `thread_`, which Destroy clears: answers may come after it.
  std::mutex thread_mutex_;
  rtc::Thread* thread_;
  rtc::scoped_refptr<MrlReportStatusStream> stream_;
  rtc::scoped_refptr<MrlStatsSnapshot> previous_;
  int64_t next_poll_ms_ = 0;
  int interval_ms_;
  bool active_ = true;
  bool paused_ = true;
};

// Polls every registered stream on "report_status_thread" at a fixed
// cadence, and owns the statistics report the snapshots end in. Every call
// runs on that thread (a blocking invoke from another).
class MrlReportStatusManager : public rtc::MessageHandler {
 public:
  static constexpr uint32_t kPollMessageId = 105;
  static constexpr int kNoDefaultIntervalMs = 2147483647;

  explicit MrlReportStatusManager(webrtc::TaskQueueFactory* task_queue_factory,
                                  MrlReportStatsBean::PlayoutPosition playout_position = nullptr);
  ~MrlReportStatusManager() override;

  // 0 keeps the current default.
  void SetDelay(int interval_ms);
  // Below 1: the default. A registered id only takes the new interval.
  void Register(rtc::scoped_refptr<MrlReportStatusStream> stream, const std::string& report_id,
                int interval_ms);
  void UnRegister(const std::string& report_id);
  // Remembered for an id not registered yet.
  void PauseReport(const std::string& report_id, bool pause);
  void Clear();

  MrlReportStatsBean* stats_bean() { return bean_.get(); }
  rtc::Thread* thread() { return thread_.get(); }
  // For tests: the data of `report_id`, or null.
  rtc::scoped_refptr<MrlReportStatusData> data(const std::string& report_id);

  void OnMessage(rtc::Message* msg) override;

 private:
  void PostPoll(rtc::scoped_refptr<MrlReportStatusData> data);

  std::unique_ptr<rtc::Thread> thread_;
  std::unique_ptr<MrlInvokerHelper> invoker_;
  std::map<std::string, rtc::scoped_refptr<MrlReportStatusData>> datas_;
  std::map<std::string, bool> pauses_;
  int default_interval_ms_ = kNoDefaultIntervalMs;
  std::unique_ptr<MrlReportStatsBean> bean_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_REPORT_STATUS_H_
