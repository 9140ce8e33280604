#include "modules/rtp_rtcp/source/rtp_stream_id_extensions.h"

#include <cstring>

namespace webrtc {

bool StringExtension::Parse(const uint8_t* data, size_t size, std::string* value) {
  while (size > 0 && data[size - 1] == 0)
    --size;
  if (size == 0 || size > kMaxValueSizeBytes)
    return false;
  value->assign(reinterpret_cast<const char*>(data), size);
  return true;
}

bool StringExtension::Write(uint8_t* data, size_t size, const std::string& value) {
  if (value.empty() || value.size() > kMaxValueSizeBytes || size != value.size())
    return false;
  memcpy(data, value.data(), size);
  return true;
}

}  // namespace webrtc
