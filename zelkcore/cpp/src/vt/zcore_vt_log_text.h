#ifndef VT_ZCORE_VT_LOG_TEXT_H_
#define VT_ZCORE_VT_LOG_TEXT_H_

#include <string>

namespace zelk {

// Written in place of a secret value.
constexpr char kVTLogMask[] = "******";

// What a log line may show of a VT text (a request body, an answer, a
// failure message, a URL): the string values of the members "ut", "sig" and
// "token" become kVTLogMask, and every URL loses its query (a KCP node's
// authentication, a token). Works on JSON, on JSON after a prefix and on
// broken JSON alike; valid JSON stays valid.
std::string VTTextForLog(const std::string& text);

}  // namespace zelk

#endif  // VT_ZCORE_VT_LOG_TEXT_H_
