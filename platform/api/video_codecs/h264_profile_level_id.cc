#include "api/video_codecs/h264_profile_level_id.h"

#include <cstdio>
#include <cctype>
#include <cstdlib>

namespace webrtc {
namespace {

// profile-iop flags: constraint_set0..3 in the top four bits.
constexpr unsigned kConstraintSet1 = 0x40;
constexpr unsigned kConstraintSet3 = 0x10;

}  // namespace

std::optional<H264ProfileLevelId> ParseH264ProfileLevelId(const std::string& text) {
  if (text.size() != 6) return std::nullopt;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
  const unsigned profile_idc = (value >> 16) & 0xff;
  const unsigned iop = (value >> 8) & 0xff;
  const unsigned level_idc = value & 0xff;

  H264Profile profile;
  switch (profile_idc) {
    case 0x42:
      profile = (iop & kConstraintSet1) ? H264Profile::kProfileConstrainedBaseline
                                        : H264Profile::kProfileBaseline;
      break;
    case 0x4d:
      profile = (iop & 0x80) ? H264Profile::kProfileConstrainedBaseline : H264Profile::kProfileMain;
      break;
    case 0x58:
      if ((iop & 0xc0) == 0xc0) {
        profile = H264Profile::kProfileConstrainedBaseline;
      } else if (iop & 0x80) {
        profile = H264Profile::kProfileBaseline;
      } else {
        return std::nullopt;
      }
      break;
    case 0x64:
      profile = (iop & 0x0c) == 0x0c ? H264Profile::kProfileConstrainedHigh : H264Profile::kProfileHigh;
      break;
    default:
      return std::nullopt;
  }

  H264Level level;
  if (level_idc == 11 && (iop & kConstraintSet3) &&
      (profile_idc == 0x42 || profile_idc == 0x4d)) {
    level = H264Level::kLevel1_b;
  } else {
    switch (level_idc) {
      case 10: case 11: case 12: case 13: case 20: case 21: case 22: case 30: case 31: case 32:
      case 40: case 41: case 42: case 50: case 51: case 52:
        level = static_cast<H264Level>(level_idc);
        break;
      default:
        return std::nullopt;
    }
  }
  return H264ProfileLevelId(profile, level);
}

std::optional<std::string> H264ProfileLevelIdToString(const H264ProfileLevelId& id) {
  if (id.level == H264Level::kLevel1_b) {
    switch (id.profile) {
      case H264Profile::kProfileConstrainedBaseline: return std::string("42f00b");
      case H264Profile::kProfileBaseline: return std::string("42100b");
      case H264Profile::kProfileMain: return std::string("4d100b");
      default: return std::nullopt;  // 1b exists only for these profiles
    }
  }
  const char* prefix = nullptr;
  switch (id.profile) {
    case H264Profile::kProfileConstrainedBaseline: prefix = "42e0"; break;
    case H264Profile::kProfileBaseline: prefix = "4200"; break;
    case H264Profile::kProfileMain: prefix = "4d00"; break;
    case H264Profile::kProfileConstrainedHigh: prefix = "640c"; break;
    case H264Profile::kProfileHigh: prefix = "6400"; break;
  }
  char text[16];
  std::snprintf(text, sizeof(text), "%s%02x", prefix, static_cast<unsigned>(id.level) & 0xffu);
  return std::string(text);
}

}  // namespace webrtc
