#include "api/sdp_codec.h"

namespace cricket {

std::vector<std::pair<std::string, std::string>> Codec::Params() const {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  while (pos <= fmtp.size()) {
    size_t end = fmtp.find(';', pos);
    if (end == std::string::npos) end = fmtp.size();
    std::string item = fmtp.substr(pos, end - pos);
    size_t b = item.find_first_not_of(' ');
    size_t e = item.find_last_not_of(' ');
    if (b != std::string::npos) {
      item = item.substr(b, e - b + 1);
      size_t eq = item.find('=');
      if (eq == std::string::npos) {
        out.emplace_back("", item);  // a bare value such as "0-15"
      } else {
        out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
      }
    }
    pos = end + 1;
  }
  return out;
}

bool Codec::GetParam(const std::string& key, std::string* value) const {
  for (const auto& kv : Params()) {
    if (kv.first == key) {
      if (value) *value = kv.second;
      return true;
    }
  }
  return false;
}

void Codec::SetParam(const std::string& key, const std::string& value) {
  std::string out;
  bool replaced = false;
  for (const auto& kv : Params()) {
    if (!out.empty()) out += ";";
    if (kv.first == key) {
      out += key + "=" + value;
      replaced = true;
    } else {
      out += kv.first.empty() ? kv.second : kv.first + "=" + kv.second;
    }
  }
  if (!replaced) {
    if (!out.empty()) out += ";";
    out += key + "=" + value;
  }
  fmtp = out;
  has_fmtp = true;
}

}  // namespace cricket
