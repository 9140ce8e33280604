#ifndef SYSTEM_WRAPPERS_INCLUDE_METRICS_H_
#define SYSTEM_WRAPPERS_INCLUDE_METRICS_H_

#include <string>

// Boolean histograms: each call counts one sample under its name. Kept in
// memory for the process; tests read them back.
#define RTC_HISTOGRAM_BOOLEAN(name, sample) ::webrtc::metrics::AddBoolean(name, sample)

namespace webrtc {
namespace metrics {

void AddBoolean(const std::string& name, bool sample);
// Samples of `name` equal to `sample`.
int NumEvents(const std::string& name, bool sample);
// Samples of `name`, either value.
int NumSamples(const std::string& name);
void Reset();

}  // namespace metrics
}  // namespace webrtc

#endif  // SYSTEM_WRAPPERS_INCLUDE_METRICS_H_
