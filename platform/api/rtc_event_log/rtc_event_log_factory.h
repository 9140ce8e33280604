#ifndef API_RTC_EVENT_LOG_RTC_EVENT_LOG_FACTORY_H_
#define API_RTC_EVENT_LOG_RTC_EVENT_LOG_FACTORY_H_

#include <memory>

#include "api/rtc_event_log/rtc_event_log_factory_interface.h"
#include "api/task_queue/task_queue_factory.h"

namespace webrtc {

// Logs that are never started (see RtcEventLog). Keeps the task queue
// factory a writing log would run its output on; it may be null.
class RtcEventLogFactory : public RtcEventLogFactoryInterface {
 public:
  explicit RtcEventLogFactory(TaskQueueFactory* task_queue_factory);

  std::unique_ptr<RtcEventLog> CreateRtcEventLog() override;
  TaskQueueFactory* task_queue_factory() const { return task_queue_factory_; }

 private:
  TaskQueueFactory* const task_queue_factory_;
};

}  // namespace webrtc

#endif  // API_RTC_EVENT_LOG_RTC_EVENT_LOG_FACTORY_H_
