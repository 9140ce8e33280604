#ifndef RTC_BASE_STREAM_H_
#define RTC_BASE_STREAM_H_

#include <cstddef>

#include "rtc_base/third_party/sigslot/sigslot.h"

namespace rtc {

enum StreamState { SS_CLOSED = 0, SS_OPENING = 1, SS_OPEN = 2 };

// Result of a Read or Write.
enum StreamResult { SR_ERROR = 0, SR_SUCCESS = 1, SR_BLOCK = 2, SR_EOS = 3 };

// Bits of SignalEvent's `events`.
enum StreamEvent { SE_OPEN = 1, SE_READ = 2, SE_WRITE = 4, SE_CLOSE = 8 };

// A byte stream that may block. SR_BLOCK means "try again after SE_READ or
// SE_WRITE"; SignalEvent(stream, events, error) reports those, the opening
// (SE_OPEN) and the end (SE_CLOSE with the error, 0 for an orderly end).
// Streams live on one thread; events are raised there.
class StreamInterface {
 public:
  StreamInterface() = default;
  StreamInterface(const StreamInterface&) = delete;
  StreamInterface& operator=(const StreamInterface&) = delete;
  virtual ~StreamInterface() = default;

  virtual StreamState GetState() const = 0;

  // Both write the count moved to *read / *written and, on SR_ERROR, an
  // error to *error; any of these pointers may be null.
  virtual StreamResult Read(void* buffer, size_t buffer_len, size_t* read, int* error) = 0;
  virtual StreamResult Write(const void* data, size_t data_len, size_t* written,
                             int* error) = 0;

  virtual void Close() = 0;

  // Pushes buffered bytes down; false when the stream cannot (the default).
  virtual bool Flush() { return false; }

  // Writes all of `data` unless an error or a block stops it; *written
  // holds what went out either way.
  StreamResult WriteAll(const void* data, size_t data_len, size_t* written, int* error);

  sigslot::signal3<StreamInterface*, int, int> SignalEvent;
};

}  // namespace rtc

#endif  // RTC_BASE_STREAM_H_
