#ifndef API_ADAPTATION_RESOURCE_H_
#define API_ADAPTATION_RESOURCE_H_

#include <string>

#include "api/scoped_refptr.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

// How loaded a resource is. The first two are the usual overuse/underuse;
// 3 is an overuse that also asks the encoder to move to its hardware
// encoder, 4 an underuse reported by that path.
enum class ResourceUsageState : int {
  kOveruse = 1,
  kUnderuse = 2,
  kOveruseUseHardware = 3,
  kUnderuseReported = 4,
};

inline bool IsOveruse(ResourceUsageState s) {
  return s == ResourceUsageState::kOveruse || s == ResourceUsageState::kOveruseUseHardware;
}
inline bool IsUnderuse(ResourceUsageState s) {
  return s == ResourceUsageState::kUnderuse || s == ResourceUsageState::kUnderuseReported;
}
const char* ResourceUsageStateToString(ResourceUsageState state);

class Resource;

class ResourceListener {
 public:
  virtual ~ResourceListener() = default;
  virtual void OnResourceUsageStateMeasured(rtc::scoped_refptr<Resource> resource,
                                            ResourceUsageState usage_state) = 0;
};

// Something that can be overused (CPU, encoded quality, ...) and tells a
// listener when it is. Listeners are called on the adaptation queue.
class Resource : public rtc::RefCountInterface {
 public:
  virtual std::string Name() const = 0;
  // Null unregisters.
  virtual void SetResourceListener(ResourceListener* listener) = 0;

 protected:
  ~Resource() override = default;
};

}  // namespace webrtc

#endif  // API_ADAPTATION_RESOURCE_H_
