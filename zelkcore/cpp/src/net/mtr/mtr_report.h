#ifndef NET_MTR_MTR_REPORT_H_
#define NET_MTR_MTR_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "net/mtr/hop_stats.h"

namespace zelk {

// The facts of one finished trace that its report carries besides the hops.
struct MtrReportInfo {
  int64_t ts_ms = 0;          // server time when the report is built
  int64_t time_start_ms = 0;  // server time at the start of the trace
  int64_t time_end_ms = 0;    // server time at its end
  std::string local_ip;       // the local public address
  std::string target;         // the traced address
  std::string src_host;       // the local host name
  int tests = 10;             // probes per hop
  int probe_size = 64;        // bytes per probe
};

// The JSON text handed to the observer: the trace's envelope, with the hop
// table as a serialised JSON string under "data".
std::string BuildMtrReport(const MtrReportInfo& info,
                           const std::vector<HopSummary>& hops);

}  // namespace zelk

#endif  // NET_MTR_MTR_REPORT_H_
