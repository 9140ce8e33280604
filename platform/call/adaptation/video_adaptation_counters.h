/*
 * Counts resolution and frame rate steps separately, so that each kind can be undone on its own,
 * with helpers to add, compare and print them.
 */
#ifndef CALL_ADAPTATION_VIDEO_ADAPTATION_COUNTERS_H_
#define CALL_ADAPTATION_VIDEO_ADAPTATION_COUNTERS_H_

#include <string>

namespace webrtc {

// How many steps down from the unrestricted stream adaptation has taken.
struct VideoAdaptationCounters {
  int Total() const { return fps_adaptations + resolution_adaptations; }
  // Both counts must match: one resolution step and one frame rate step have the same Total but
  // are not equal.
  bool operator==(const VideoAdaptationCounters& o) const {
    return resolution_adaptations == o.resolution_adaptations &&
           fps_adaptations == o.fps_adaptations;
  }
  bool operator!=(const VideoAdaptationCounters& o) const { return !(*this == o); }
  std::string ToString() const {
    return "{ res=" + std::to_string(resolution_adaptations) +
           " fps=" + std::to_string(fps_adaptations) + " }";
  }

  int resolution_adaptations = 0;
  int fps_adaptations = 0;
};

}  // namespace webrtc

#endif  // CALL_ADAPTATION_VIDEO_ADAPTATION_COUNTERS_H_
