#ifndef SDK_ZCORE_CONTROL_MRL_REPORT_STATUS_STREAM_H_
#define SDK_ZCORE_CONTROL_MRL_REPORT_STATUS_STREAM_H_

#include "api/scoped_refptr.h"
#include "api/stats_types.h"
#include "rtc_base/ref_count.h"
#include "sdk/zcore_control/bean/mrl_stats_snapshot.h"

namespace zelk {

// What the status report manager polls: a stream that asks its peer for
// the platform's statistics and takes back the snapshot made of them.
class MrlReportStatusStream : public rtc::RefCountInterface {
 public:
  // Hands the platform's statistics request to the peer; `observer`
  // answers on the platform's thread.
  virtual void GetStats(webrtc::StatsObserver* observer) = 0;
  // A snapshot with its rates, on the manager's thread: the stream moves
  // it to its own and passes it on with its stream information.
  virtual void DispatchReportStatus(rtc::scoped_refptr<MrlStatsSnapshot> snapshot) = 0;

 protected:
  ~MrlReportStatusStream() override = default;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_REPORT_STATUS_STREAM_H_
