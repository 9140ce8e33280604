// What tests and benchmarks of simulcast and video closing read of a send
// stream's switches: the switch observer's calls by SSRC, and the layer
// monitor's decisions from its log line.
#ifndef CALL_TEST_SWITCH_RECORDERS_H_
#define CALL_TEST_SWITCH_RECORDERS_H_

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "api/media_frame_observers.h"
#include "rtc_base/logging.h"
#include "rtc_base/named_observer_registry.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/time_utils.h"

namespace webrtc {
namespace test {

// The (enabled, reason) calls of the switch observer a stream of `ssrc`
// finds by name.
class RecordingVideoSwitch : public SwitchObserver {
 public:
  explicit RecordingVideoSwitch(uint32_t ssrc) : name_("videoSwitch" + std::to_string(ssrc)) {
    ObjectRegistry::RegisterTyped<SwitchObserver>(name_, this);
  }
  ~RecordingVideoSwitch() override { ObjectRegistry::Unregister(name_); }
  void OnVideoSwitch(bool enabled, int reason) override {
    MutexLock lock(&mutex_);
    calls_.push_back({enabled, reason});
  }
  void OnSimulcastSwitch(int, int) override {}
  std::vector<std::pair<bool, int>> calls() {
    MutexLock lock(&mutex_);
    return calls_;
  }

 private:
  const std::string name_;
  Mutex mutex_;
  std::vector<std::pair<bool, int>> calls_;
};

// The layer monitor's decisions (time, active layer), from its log line.
class SwitchDecisions : public rtc::LogSink {
 public:
  SwitchDecisions() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
  ~SwitchDecisions() override { rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogMessage(const std::string& message) override {
    const std::string key = " [SwitchLayers] : SwitchActiveLayer : ";
    const size_t at = message.find(key);
    if (at == std::string::npos) return;
    MutexLock lock(&lock_);
    decisions_.push_back({rtc::TimeMillis(), std::atoi(message.c_str() + at + key.size())});
  }
  std::vector<std::pair<int64_t, int>> Get() {
    MutexLock lock(&lock_);
    return decisions_;
  }

 private:
  Mutex lock_;
  std::vector<std::pair<int64_t, int>> decisions_;
};

}  // namespace test
}  // namespace webrtc

#endif  // CALL_TEST_SWITCH_RECORDERS_H_
