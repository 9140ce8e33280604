#ifndef API_DEGRADATION_PREFERENCE_H_
#define API_DEGRADATION_PREFERENCE_H_

namespace webrtc {

// What an encoder gives up first when it cannot keep both.
enum class DegradationPreference {
  DISABLED = 0,
  MAINTAIN_FRAMERATE = 1,
  MAINTAIN_RESOLUTION = 2,
  BALANCED = 3,
};

}  // namespace webrtc

#endif  // API_DEGRADATION_PREFERENCE_H_
