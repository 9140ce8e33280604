#include "sdk/sdk_base/mrl_string_split.h"

namespace zelk {

size_t SplitStringByAnyOf(const std::string& text, const std::string& delimiters,
                          std::vector<std::string>* out, int count) {
  size_t produced = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    pos = text.find_first_not_of(delimiters, pos);
    if (pos == std::string::npos) break;
    if (count > 0 && produced + 1 == static_cast<size_t>(count)) {
      out->push_back(text.substr(pos));
      return produced + 1;
    }
    size_t end = text.find_first_of(delimiters, pos);
    if (end == std::string::npos) end = text.size();
    out->push_back(text.substr(pos, end - pos));
    ++produced;
    pos = end;
  }
  return produced;
}

size_t SplitString(const std::string& text, char delimiter, std::vector<std::string>* out, int count) {
  return SplitStringByAnyOf(text, std::string(1, delimiter), out, count);
}

}  // namespace zelk
