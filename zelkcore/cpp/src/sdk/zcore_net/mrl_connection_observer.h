#ifndef SDK_ZCORE_NET_MRL_CONNECTION_OBSERVER_H_
#define SDK_ZCORE_NET_MRL_CONNECTION_OBSERVER_H_

#include <string>

#include "sdk/sdk_base/mrl_error.h"
#include "sdk/zcore_control/signal_body/mrl_signal_node.h"

namespace zelk {

// Events of a room's signalling connection, called on its "ConnectClient"
// thread. URLs are endpoint URLs without the client's query, so they never
// carry the access token.
class MrlConnectionObserver {
 public:
  // The first connect of a ConnectProxy succeeded.
  virtual void OnConnectionConnected(const std::string& url, const std::string& location) = 0;
  // The active link was lost; reconnecting starts.
  virtual void OnConnectionLost() = 0;
  // The first connect, or a node change, failed for good.
  virtual void OnConnectionFailed(const MrlError& error) = 0;
  virtual void OnTryToReconnect() = 0;
  virtual void OnReconnectComplete(const std::string& url, const std::string& location) = 0;
  virtual void OnChangeSignalNodeComplete(const MrlSignalNode& old_node,
                                          const MrlSignalNode& new_node) = 0;
  virtual void OnSignalStatistics(const std::string& report) = 0;

  virtual ~MrlConnectionObserver() = default;
};

}  // namespace zelk

#endif  // SDK_ZCORE_NET_MRL_CONNECTION_OBSERVER_H_
