#include "sdk/zcore_control/signal_body/mrl_signal_node.h"

#include "base/json_helpers.h"
#include "sdk/zcore_control/signal_body/mrl_json_read.h"

namespace zelk {

void MrlSignalNode::FromJson(const Json::Value& value) {
  ReadMember(value, "location", &location);
  ReadMember(value, "delay", &delay);
  ReadMember(value, "url", &url);
  ReadMember(value, "kcpurl", &kcpurl);
}

void MrlSignalNode::ToJson(Json::Value* value) const {
  (*value)["location"] = location;
  (*value)["delay"] = delay;
  (*value)["url"] = url;
  (*value)["kcpurl"] = kcpurl;
}

std::vector<MrlSignalNode> ReadSignalNodes(const Json::Value& array) {
  std::vector<MrlSignalNode> nodes;
  if (!array.isArray()) return nodes;
  for (const Json::Value& item : array) {
    MrlSignalNode node;
    node.FromJson(item);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

Json::Value WriteSignalNodes(const std::vector<MrlSignalNode>& nodes) {
  Json::Value list(Json::arrayValue);
  for (const MrlSignalNode& n : nodes) {
    Json::Value item(Json::objectValue);
    n.ToJson(&item);
    list.append(item);
  }
  return list;
}

void MrlProxyList::FromJson(const Json::Value& value) {
  ReadMember(value, "ip", &ip);
  ReadMember(value, "collection", &collection);
  Json::Value list;
  if (GetValueFromJsonObject(value, "proxies", &list) && list.isArray()) {
    proxies = ReadSignalNodes(list);
  }
  ReadMember(value, "detectors", &detectors);
}

void MrlProxyList::ToJson(Json::Value* value) const {
  (*value)["proxies"] = WriteSignalNodes(proxies);
}

}  // namespace zelk
