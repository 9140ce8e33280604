#ifndef TESTS_SERVICE_KCP_NODE_KCP_NODE_PROCESS_H_
#define TESTS_SERVICE_KCP_NODE_KCP_NODE_PROCESS_H_

#include <functional>
#include <string>
#include <vector>

#include <json/json.h>

#include "support/child_process.h"

namespace zelk {

// Runs the kcp_node program as a child process for a test and talks to it
// over its stdin and stdout. Every wait is bounded.
class KcpNodeProcess {
 public:
  KcpNodeProcess() = default;
  ~KcpNodeProcess();

  // Starts `path` with `args`; false when it did not report its port.
  bool Start(const std::string& path, const std::vector<std::string>& args = {});
  int port() const { return port_; }

  // Sends one command and waits until the node has acted on it; its answer
  // ("done" or "error"), or null after 5 s.
  Json::Value Send(const Json::Value& command);
  Json::Value Command(const std::string& cmd, const Json::Value& conn = Json::Value());

  // The first event (counting from `*from`, which is moved past it) that
  // matches, waiting at most `timeout_ms`; null when none came.
  Json::Value WaitFor(const std::function<bool(const Json::Value&)>& match, int timeout_ms,
                      size_t* from = nullptr);
  Json::Value WaitForEvent(const std::string& name, int timeout_ms = 5000);
  // Every event seen so far.
  const std::vector<Json::Value>& events() const { return events_; }
  void Stop();

 private:
  // Takes in the next line, if one comes within `wait_ms`; false once no more can come.
  bool ReadSome(int wait_ms);

  test::ChildProcess child_;
  int port_ = 0;
  std::vector<Json::Value> events_;
  size_t cursor_ = 0;
  int next_tag_ = 1;
};

}  // namespace zelk

#endif  // TESTS_SERVICE_KCP_NODE_KCP_NODE_PROCESS_H_
