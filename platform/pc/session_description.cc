#include "pc/session_description.h"

#include <algorithm>

namespace cricket {

const char GROUP_TYPE_BUNDLE[] = "BUNDLE";

bool ContentGroup::HasContentName(const std::string& name) const {
  return std::find(content_names.begin(), content_names.end(), name) != content_names.end();
}

const std::string* ContentGroup::FirstContentName() const {
  return content_names.empty() ? nullptr : &content_names[0];
}

MediaContentDescription* SessionDescription::GetContentByName(const std::string& mid) {
  for (auto& c : contents_) {
    if (c.mid == mid) return &c;
  }
  return nullptr;
}

const MediaContentDescription* SessionDescription::GetContentByName(
    const std::string& mid) const {
  for (const auto& c : contents_) {
    if (c.mid == mid) return &c;
  }
  return nullptr;
}

const MediaContentDescription* SessionDescription::FirstContentByType(MediaType type) const {
  for (const auto& c : contents_) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

const ContentGroup* SessionDescription::GetGroupByName(const std::string& semantics) const {
  for (const auto& g : groups_) {
    if (g.semantics == semantics) return &g;
  }
  return nullptr;
}

}  // namespace cricket
