#ifndef PC_SESSION_DESCRIPTION_H_
#define PC_SESSION_DESCRIPTION_H_

#include <string>
#include <vector>

#include "pc/media_content_description.h"

namespace cricket {

extern const char GROUP_TYPE_BUNDLE[];  // "BUNDLE"

// One a=group line.
struct ContentGroup {
  ContentGroup() = default;
  explicit ContentGroup(const std::string& semantics) : semantics(semantics) {}
  bool HasContentName(const std::string& name) const;
  const std::string* FirstContentName() const;
  std::string semantics;
  std::vector<std::string> content_names;
};

// A parsed SDP: its session-level lines and its media sections.
class SessionDescription {
 public:
  SessionDescription() = default;
  SessionDescription(const SessionDescription&) = default;
  SessionDescription& operator=(const SessionDescription&) = default;

  std::vector<MediaContentDescription>& contents() { return contents_; }
  const std::vector<MediaContentDescription>& contents() const { return contents_; }
  MediaContentDescription* GetContentByName(const std::string& mid);
  const MediaContentDescription* GetContentByName(const std::string& mid) const;
  const MediaContentDescription* FirstContentByType(MediaType type) const;
  void AddContent(const MediaContentDescription& content) { contents_.push_back(content); }

  std::vector<ContentGroup>& groups() { return groups_; }
  const std::vector<ContentGroup>& groups() const { return groups_; }
  const ContentGroup* GetGroupByName(const std::string& semantics) const;
  void AddGroup(const ContentGroup& group) { groups_.push_back(group); }

  // o= fields.
  std::string origin_username = "-";
  std::string session_id;
  std::string session_version = "2";
  std::string origin_address = "IN IP4 127.0.0.1";
  std::string session_name = "-";
  std::string timing = "0 0";
  std::string connection;  // session c= text, empty when absent
  // i=, u=, e=, p= and b= lines, written before t=.
  std::vector<std::string> info_lines;

  bool has_msid_semantic = false;
  std::string msid_semantic = "WMS";  // the text after "a=msid-semantic:"
  bool extmap_allow_mixed = false;
  bool ice_lite = false;

  std::vector<std::string> unknown_lines;

 private:
  std::vector<MediaContentDescription> contents_;
  std::vector<ContentGroup> groups_;
};

}  // namespace cricket

#endif  // PC_SESSION_DESCRIPTION_H_
