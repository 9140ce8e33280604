#ifndef NET_BASE_STREAM_H_
#define NET_BASE_STREAM_H_

#include <cstddef>

#include "rtc_base/stream.h"

namespace zelk {

// A platform stream that may also know its position and size: the form
// every HTTP message body takes. The defaults say "not supported".
class Stream : public rtc::StreamInterface {
 public:
  Stream() = default;
  ~Stream() override = default;

  virtual bool SetPosition(size_t position) {
    (void)position;
    return false;
  }
  virtual bool GetPosition(size_t* position) const {
    (void)position;
    return false;
  }
  virtual bool GetSize(size_t* size) const {
    (void)size;
    return false;
  }
  // Bytes from the position to the end.
  virtual bool GetAvailable(size_t* size) const {
    (void)size;
    return false;
  }
  // A hint of the size about to be written; true when nothing needs doing.
  virtual bool ReserveSize(size_t size) {
    (void)size;
    return true;
  }

  bool Rewind() { return SetPosition(0); }
};

}  // namespace zelk

#endif  // NET_BASE_STREAM_H_
