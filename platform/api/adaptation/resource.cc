#include "api/adaptation/resource.h"

namespace webrtc {

const char* ResourceUsageStateToString(ResourceUsageState state) {
  switch (state) {
    case ResourceUsageState::kOveruse:
      return "kOveruse";
    case ResourceUsageState::kUnderuse:
      return "kUnderuse";
    case ResourceUsageState::kOveruseUseHardware:
      return "kOveruseUseHardware";
    case ResourceUsageState::kUnderuseReported:
      return "kUnderuseReported";
  }
  return "unknown";
}

}  // namespace webrtc
