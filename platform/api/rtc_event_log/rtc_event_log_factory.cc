#include "api/rtc_event_log/rtc_event_log_factory.h"

namespace webrtc {

namespace {

class StoppedEventLog : public RtcEventLog {
 public:
  bool is_logging() const override { return false; }
  void Log(int) override {}
  uint64_t events_logged() const override { return 0; }
};

}  // namespace

RtcEventLogFactory::RtcEventLogFactory(TaskQueueFactory* task_queue_factory)
    : task_queue_factory_(task_queue_factory) {}

std::unique_ptr<RtcEventLog> RtcEventLogFactory::CreateRtcEventLog() {
  return std::make_unique<StoppedEventLog>();
}

}  // namespace webrtc
