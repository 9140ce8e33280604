#ifndef PC_SDP_SERIALIZER_H_
#define PC_SDP_SERIALIZER_H_

#include <string>

#include "api/jsep.h"
#include "pc/session_description.h"

namespace webrtc {

// Parses SDP text (CRLF or LF line ends). Known attributes must be well
// formed; unknown lines are kept in their section. On failure returns false,
// fills `error` (when given) with the line and the reason, and leaves `out`
// untouched.
bool SdpDeserialize(const std::string& text, cricket::SessionDescription* out,
                    SdpParseError* error);

// Writes the description with CRLF line ends.
std::string SdpSerialize(const cricket::SessionDescription& desc);

}  // namespace webrtc

#endif  // PC_SDP_SERIALIZER_H_
