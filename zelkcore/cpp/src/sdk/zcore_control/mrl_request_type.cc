#include "sdk/zcore_control/mrl_request_type.h"

namespace zelk {

const char* RequestTypeName(int type) {
  static constexpr const char* kNames[] = {
      "publish",  "subscribe",      "joinRoom", "leaveRoom",   "unknown",     "queryUser",
      "getMessageList", "syncRoom", "releaseRoom", "evictUser", "onIceTimeOut",
  };
  if (type < 0 || type >= static_cast<int>(sizeof(kNames) / sizeof(kNames[0]))) return "unknown";
  return kNames[type];
}

}  // namespace zelk
