/*
 * Keeps process-wide true and false counts per metric name. Every public function takes the one
 * mutex before it touches the shared map, so samples may come from different threads while another
 * thread reads or resets.
 */
#include "system_wrappers/include/metrics.h"

#include <map>
#include <mutex>

namespace webrtc {
namespace metrics {
namespace {

struct Counts {
  int trues = 0;
  int falses = 0;
};

std::mutex& Mu() {
  static std::mutex mu;
  return mu;
}

// Callers must hold Mu(). The map is never destroyed, so it stays usable during static
// destruction.
std::map<std::string, Counts>& Store() {
  static auto* store = new std::map<std::string, Counts>();
  return *store;
}

}  // namespace

void AddBoolean(const std::string& name, bool sample) {
  std::lock_guard<std::mutex> lock(Mu());
  Counts& c = Store()[name];
  (sample ? c.trues : c.falses)++;
}

int NumEvents(const std::string& name, bool sample) {
  std::lock_guard<std::mutex> lock(Mu());
  auto it = Store().find(name);
  if (it == Store().end()) return 0;
  return sample ? it->second.trues : it->second.falses;
}

int NumSamples(const std::string& name) {
  std::lock_guard<std::mutex> lock(Mu());
  auto it = Store().find(name);
  return it == Store().end() ? 0 : it->second.trues + it->second.falses;
}

void Reset() {
  std::lock_guard<std::mutex> lock(Mu());
  Store().clear();
}

}  // namespace metrics
}  // namespace webrtc
