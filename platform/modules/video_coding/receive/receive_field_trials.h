#ifndef MODULES_VIDEO_CODING_RECEIVE_RECEIVE_FIELD_TRIALS_H_
#define MODULES_VIDEO_CODING_RECEIVE_RECEIVE_FIELD_TRIALS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace webrtc {

// The receive path's reading of the field trials, in one place.

// "WebRTC-SpsPpsIdrIsH264Keyframe": an H.264 frame is a key frame only
// when it carries SPS, PPS and an IDR slice.
bool SpsPpsIdrIsH264KeyframeEnabled();

// "WebRTC-SendNackDelayMs": a whole decimal number of milliseconds between
// noticing a gap and asking for it; 0 when absent, malformed or out of
// [0, 10000].
int64_t SendNackDelayMsFromTrial();

// "Zelk-FECVersion" with a value carrying "version:2.0".
bool IsFecVersion2();

// Text after the last ':' of trial `name`'s value when it holds `key`.
std::optional<std::string> FieldTrialParam(const std::string& name, const std::string& key);

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_RECEIVE_RECEIVE_FIELD_TRIALS_H_
