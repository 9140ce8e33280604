#ifndef API_STATS_TYPES_H_
#define API_STATS_TYPES_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rtc_base/ref_count.h"

namespace webrtc {

// One report of the legacy statistics: a type, an id and named values. The
// media side adds its own reports and values.
struct StatsReport {
  std::string id;
  std::string type;  // "googCandidatePair", "ssrc", ...
  int64_t timestamp_ms = 0;
  std::map<std::string, std::string> values;
};

using StatsReports = std::vector<const StatsReport*>;

class StatsObserver : public rtc::RefCountInterface {
 public:
  // The reports live for the duration of the call.
  virtual void OnComplete(const StatsReports& reports) = 0;

 protected:
  ~StatsObserver() override = default;
};

}  // namespace webrtc

#endif  // API_STATS_TYPES_H_
