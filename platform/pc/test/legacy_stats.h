#ifndef PC_TEST_LEGACY_STATS_H_
#define PC_TEST_LEGACY_STATS_H_

// The legacy statistics of a peer connection, fetched and searched for
// tests; every wait is bounded.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/peer_connection_interface.h"
#include "api/stats_types.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace test {

class LegacyStatsCollector : public StatsObserver {
 public:
  void OnComplete(const StatsReports& reports) override {
    std::lock_guard<std::mutex> lock(mu_);
    for (const StatsReport* r : reports) reports_.push_back(*r);
    done_ = true;
  }
  bool done() {
    std::lock_guard<std::mutex> lock(mu_);
    return done_;
  }
  std::vector<StatsReport> reports() {
    std::lock_guard<std::mutex> lock(mu_);
    return reports_;
  }

 private:
  std::mutex mu_;
  bool done_ = false;
  std::vector<StatsReport> reports_;
};

// Every report at the standard level; empty when none came within
// `timeout_ms` of real time.
inline std::vector<StatsReport> GetLegacyStats(PeerConnectionInterface* pc,
                                               int timeout_ms = 3000) {
  rtc::scoped_refptr<LegacyStatsCollector> stats(new rtc::RefCountedObject<LegacyStatsCollector>());
  if (!pc->GetStats(stats.get(), nullptr, PeerConnectionInterface::kStatsOutputLevelStandard))
    return {};
  for (int waited = 0; !stats->done() && waited < timeout_ms; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return stats->reports();
}

// The first ssrc report of `media` ("audio" or "video") whose id has
// `direction` ("send" or "recv"); a report with an empty id when none.
inline StatsReport SsrcReport(PeerConnectionInterface* pc, const std::string& media,
                              const std::string& direction) {
  for (const StatsReport& r : GetLegacyStats(pc)) {
    const std::string* m = r.FindValue(StatsValueName::kMediaType);
    if (r.type == StatsReport::kStatsReportTypeSsrc && m && *m == media &&
        r.id.find(direction) != std::string::npos)
      return r;
  }
  return StatsReport();
}

// The integer value `name` of that report, -1 when there is none.
inline int64_t SsrcValue(PeerConnectionInterface* pc, const std::string& media,
                         const std::string& direction, const char* name) {
  const StatsReport r = SsrcReport(pc, media, direction);
  const std::string* v = r.FindValue(name);
  return v ? std::stoll(*v) : -1;
}

}  // namespace test
}  // namespace webrtc

#endif  // PC_TEST_LEGACY_STATS_H_
