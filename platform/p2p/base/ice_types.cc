#include "p2p/base/ice_types.h"

#include "rtc_base/helpers.h"

namespace cricket {

IceParameters CreateRandomIceParameters() {
  // CreateRandomString draws letters and digits, all of them ice-chars.
  return IceParameters(rtc::CreateRandomString(16), rtc::CreateRandomString(24));
}

}  // namespace cricket

namespace webrtc {

const char* IceTransportStateToString(IceTransportState state) {
  switch (state) {
    case IceTransportState::kNew:
      return "new";
    case IceTransportState::kChecking:
      return "checking";
    case IceTransportState::kConnected:
      return "connected";
    case IceTransportState::kCompleted:
      return "completed";
    case IceTransportState::kFailed:
      return "failed";
    case IceTransportState::kDisconnected:
      return "disconnected";
    case IceTransportState::kClosed:
      return "closed";
  }
  return "";
}

}  // namespace webrtc
