#ifndef API_RTC_EVENT_LOG_RTC_EVENT_LOG_H_
#define API_RTC_EVENT_LOG_RTC_EVENT_LOG_H_

#include <cstdint>

namespace webrtc {

// Where the media session records its events for offline analysis. Logging
// is off until started; the system never starts it, so the default log
// counts what it is given and writes nothing.
class RtcEventLog {
 public:
  virtual ~RtcEventLog() = default;

  virtual bool is_logging() const = 0;
  // One event happened; a log that is not logging ignores it.
  virtual void Log(int event_type) = 0;
  virtual uint64_t events_logged() const = 0;
};

}  // namespace webrtc

#endif  // API_RTC_EVENT_LOG_RTC_EVENT_LOG_H_
