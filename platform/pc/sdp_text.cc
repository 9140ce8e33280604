#include "pc/sdp_text.h"

#include <cstring>
#include <utility>

namespace webrtc {
namespace sdp {

std::vector<std::string> Split(const std::string& text, char delim) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(delim, pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

bool SplitOnce(const std::string& text, char delim, std::string* head, std::string* tail) {
  size_t pos = text.find(delim);
  if (pos == std::string::npos) return false;
  // `text` may alias `head` or `tail`.
  std::string h = text.substr(0, pos);
  std::string t = text.substr(pos + 1);
  *head = std::move(h);
  *tail = std::move(t);
  return true;
}

bool ParseInt(const std::string& text, int64_t min, int64_t max, int64_t* out) {
  if (text.empty() || text.size() > 19) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < min || v > max) return false;
  *out = v;
  return true;
}

bool ParseUint32(const std::string& text, uint32_t* out) {
  int64_t v;
  if (!ParseInt(text, 0, 0xFFFFFFFFll, &v)) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool IsToken(const std::string& text) {
  static const char kExtra[] = "!#$%&'*+-.^_`{|}~";
  if (text.empty()) return false;
  for (char c : text) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c != '\0' && std::strchr(kExtra, c) != nullptr);
    if (!ok) return false;
  }
  return true;
}

}  // namespace sdp
}  // namespace webrtc
