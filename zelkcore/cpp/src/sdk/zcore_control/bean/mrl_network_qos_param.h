#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_NETWORK_QOS_PARAM_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_NETWORK_QOS_PARAM_H_

#include <cstdint>

namespace zelk {

// The application's choice of what a local video stream gives up first when
// the network is short.
struct MrlNetworkQosParam {
  // The one preference that asks for degradation; any other keeps the default.
  static constexpr int32_t kPreferDegradation = 2;

  int32_t preference = kPreferDegradation;
  // The engine API's video stream type: 0 big, 1 small, 2 sub (screen).
  int32_t api_video_stream_type = 0;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_NETWORK_QOS_PARAM_H_
