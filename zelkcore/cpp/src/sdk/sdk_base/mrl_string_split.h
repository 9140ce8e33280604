#ifndef SDK_SDK_BASE_MRL_STRING_SPLIT_H_
#define SDK_SDK_BASE_MRL_STRING_SPLIT_H_

#include <string>
#include <vector>

namespace zelk {

// Appends the non-empty pieces of `text` between delimiters to `out`. With
// `count` > 0 at most `count` pieces come out and the last one holds the rest
// of the text, delimiters included. Returns the number of pieces appended.
size_t SplitString(const std::string& text, char delimiter, std::vector<std::string>* out,
                   int count = 0);
// The same, splitting at any character of `delimiters`.
size_t SplitStringByAnyOf(const std::string& text, const std::string& delimiters,
                          std::vector<std::string>* out, int count = 0);

}  // namespace zelk

#endif  // SDK_SDK_BASE_MRL_STRING_SPLIT_H_
