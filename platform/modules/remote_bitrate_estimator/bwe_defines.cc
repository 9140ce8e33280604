#include "modules/remote_bitrate_estimator/bwe_defines.h"

namespace webrtc {

const char* BandwidthUsageName(BandwidthUsage usage) {
  switch (usage) {
    case BandwidthUsage::kBwNormal:
      return "normal";
    case BandwidthUsage::kBwUnderusing:
      return "underusing";
    case BandwidthUsage::kBwOverusing:
      return "overusing";
  }
  return "unknown";
}

}  // namespace webrtc
