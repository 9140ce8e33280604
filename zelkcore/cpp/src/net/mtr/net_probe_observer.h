#ifndef NET_MTR_NET_PROBE_OBSERVER_H_
#define NET_MTR_NET_PROBE_OBSERVER_H_

#include <string>

namespace zelk {

// Receives the report of each finished route probe. `report` is the JSON
// text of the trace; an empty text means the trace could not run.
class NetProbeObserver {
 public:
  virtual ~NetProbeObserver() = default;
  virtual void OnNetProbeResult(const std::string& ip,
                                const std::string& report) = 0;
};

}  // namespace zelk

#endif  // NET_MTR_NET_PROBE_OBSERVER_H_
