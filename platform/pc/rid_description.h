#ifndef PC_RID_DESCRIPTION_H_
#define PC_RID_DESCRIPTION_H_

#include <string>

namespace cricket {

enum class RidDirection { kSend, kReceive };

// One a=rid line (RFC 8851): an identifier for one simulcast encoding.
struct RidDescription {
  RidDescription() = default;
  RidDescription(const std::string& rid, RidDirection direction)
      : rid(rid), direction(direction) {}
  std::string rid;
  RidDirection direction = RidDirection::kSend;
  // The restriction text after the direction ("pt=96;max-width=640"), as written.
  std::string restrictions;
};

}  // namespace cricket

#endif  // PC_RID_DESCRIPTION_H_
