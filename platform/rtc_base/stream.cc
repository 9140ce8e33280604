#include "rtc_base/stream.h"

namespace rtc {

StreamResult StreamInterface::WriteAll(const void* data, size_t data_len, size_t* written,
                                       int* error) {
  const char* bytes = static_cast<const char*>(data);
  size_t total = 0;
  StreamResult result = SR_SUCCESS;
  while (total < data_len) {
    size_t n = 0;
    result = Write(bytes + total, data_len - total, &n, error);
    if (result != SR_SUCCESS) break;
    // A stream claiming success without taking anything would spin here.
    if (n == 0) {
      result = SR_BLOCK;
      break;
    }
    total += n;
  }
  if (written) *written = total;
  return result;
}

}  // namespace rtc
