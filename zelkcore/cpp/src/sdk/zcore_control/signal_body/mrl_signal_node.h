#ifndef SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_SIGNAL_NODE_H_
#define SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_SIGNAL_NODE_H_

#include <string>
#include <vector>

#include "sdk/zcore_control/signal_body/mrl_json_bean.h"

namespace zelk {

// One signalling node of a room.
class MrlSignalNode : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  // A node can be reached when it names at least one endpoint.
  bool IsValid() const { return !url.empty() || !kcpurl.empty(); }
  bool SameEndpoints(const MrlSignalNode& other) const {
    return url == other.url && kcpurl == other.kcpurl;
  }

  std::string location;
  int delay = 0;        // ms before a speed dispatch tries it
  std::string url;      // WebSocket
  std::string kcpurl;   // KCP
};

std::vector<MrlSignalNode> ReadSignalNodes(const Json::Value& array);
Json::Value WriteSignalNodes(const std::vector<MrlSignalNode>& nodes);

// The node list handed to ConnectProxy. Written back with "proxies" only.
class MrlProxyList : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string ip;
  std::string collection;
  std::vector<MrlSignalNode> proxies;
  std::string detectors;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_SIGNAL_NODE_H_
