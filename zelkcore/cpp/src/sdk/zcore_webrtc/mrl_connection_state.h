#ifndef SDK_ZCORE_WEBRTC_MRL_CONNECTION_STATE_H_
#define SDK_ZCORE_WEBRTC_MRL_CONNECTION_STATE_H_

namespace zelk {

// The state the peer-connection wrappers report to their owners; the names
// come from ConnectionStateName (sdk_base/mrl_common.h).
enum class ConnectionState {
  kInited = 0,
  kConnecting = 1,
  kFailed = 2,
  kDisconnected = 3,
  kConnected = 4,
  kClosed = 5,
};

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_CONNECTION_STATE_H_
