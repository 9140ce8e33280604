#ifndef PC_SDP_TEXT_H_
#define PC_SDP_TEXT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace webrtc {
namespace sdp {

// Splits at `delim`; empty pieces dropped.
std::vector<std::string> Split(const std::string& text, char delim);
// Splits at the first `delim`: false when it does not occur.
bool SplitOnce(const std::string& text, char delim, std::string* head, std::string* tail);
// Strict decimal: digits only, no sign, in [min, max].
bool ParseInt(const std::string& text, int64_t min, int64_t max, int64_t* out);
bool ParseUint32(const std::string& text, uint32_t* out);
// RFC 4566 token characters.
bool IsToken(const std::string& text);

}  // namespace sdp
}  // namespace webrtc

#endif  // PC_SDP_TEXT_H_
