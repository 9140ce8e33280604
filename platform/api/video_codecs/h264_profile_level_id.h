#ifndef API_VIDEO_CODECS_H264_PROFILE_LEVEL_ID_H_
#define API_VIDEO_CODECS_H264_PROFILE_LEVEL_ID_H_

#include <optional>
#include <string>

namespace webrtc {

enum class H264Profile {
  kProfileConstrainedBaseline,
  kProfileBaseline,
  kProfileMain,
  kProfileConstrainedHigh,
  kProfileHigh,
};

// level_idc values; 1b is signalled with a constraint flag.
enum class H264Level {
  kLevel1_b = 0,
  kLevel1 = 10,
  kLevel1_1 = 11,
  kLevel1_2 = 12,
  kLevel1_3 = 13,
  kLevel2 = 20,
  kLevel2_1 = 21,
  kLevel2_2 = 22,
  kLevel3 = 30,
  kLevel3_1 = 31,
  kLevel3_2 = 32,
  kLevel4 = 40,
  kLevel4_1 = 41,
  kLevel4_2 = 42,
  kLevel5 = 50,
  kLevel5_1 = 51,
  kLevel5_2 = 52,
};

struct H264ProfileLevelId {
  H264ProfileLevelId(H264Profile profile, H264Level level) : profile(profile), level(level) {}
  H264Profile profile;
  H264Level level;
};

// The six hex digits of the fmtp "profile-level-id"; nullopt when the text
// is malformed or names no known profile.
std::optional<H264ProfileLevelId> ParseH264ProfileLevelId(const std::string& text);
std::optional<std::string> H264ProfileLevelIdToString(const H264ProfileLevelId& id);

}  // namespace webrtc

#endif  // API_VIDEO_CODECS_H264_PROFILE_LEVEL_ID_H_
