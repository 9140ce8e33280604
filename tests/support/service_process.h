#ifndef TESTS_SUPPORT_SERVICE_PROCESS_H_
#define TESTS_SUPPORT_SERVICE_PROCESS_H_

#include <string>
#include <vector>

#include <json/json.h>

#include "support/child_process.h"

namespace zelk {
namespace test {

// Runs the local test service (tests/service, /usr/bin/python3) as a child process for the
// life of this object. The service listens on loopback ports the kernel picks and is
// scripted through its control endpoint; tests/service/README.md lists the components and
// commands.
//
//   ServiceProcess service;
//   ASSERT_TRUE(service.Start({"wss", "http"}));
//   Json::Value rule;
//   rule["method"] = "joinRoom";
//   rule["error"]["code"] = 10;
//   ASSERT_TRUE(service.Control("ws/rule", rule)["ok"].asBool());
//   std::string url = service.Url("wss", "wss", "/signal");  // wss://localhost:PORT/signal
//
// Every wait is bounded; the destructor stops the service and reaps it. Not thread-safe:
// use one object from one thread (Control may be called from any one thread at a time).
class ServiceProcess {
 public:
  static constexpr int kStartTimeoutMs = 20000;
  static constexpr int kStopTimeoutMs = 5000;

  ServiceProcess();
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Starts the service with `components` ("ws", "wss", "http", "https",
  // "https-wrong-name", "tcp-echo", ...; "kind:name" runs a second one under another name)
  // and waits for its ready line. `extra_args` go before the components (e.g.
  // "--cert-dir", dir). Returns false, with the reason in error(), on failure.
  bool Start(const std::vector<std::string>& components,
             const std::vector<std::string>& extra_args = {},
             int timeout_ms = kStartTimeoutMs);

  // Closes the service's stdin (its cue to exit), then escalates to SIGTERM and SIGKILL
  // if it lingers. Safe to call more than once.
  void Stop();

  bool running() const { return child_.running(); }
  const std::string& error() const { return error_; }

  // The port of the component named `name`, 0 when there is none.
  int port(const std::string& name) const;
  int control_port() const { return control_port_; }
  // The PEM file of the CA that signed the service's certificates.
  const std::string& ca_path() const { return ca_path_; }
  const std::string& cert_dir() const { return cert_dir_; }
  // The whole ready line ("ports", "kinds", "certs", ...).
  const Json::Value& ready_info() const { return ready_; }

  // "scheme://host:port(name)path", e.g. Url("wss", "wss", "/s") for the wss component.
  std::string Url(const std::string& scheme, const std::string& name,
                  const std::string& path = "/", const std::string& host = "localhost") const;

  // Runs one control command; the reply carries "ok" (false with "error" on any failure).
  Json::Value Control(const std::string& command,
                      const Json::Value& body = Json::Value(Json::objectValue)) const;

 private:
  bool ReadReadyLine(int timeout_ms);

  ChildProcess child_;
  int control_port_ = 0;
  std::string ca_path_;
  std::string cert_dir_;
  std::string error_;
  Json::Value ready_;
};

}  // namespace test
}  // namespace zelk

#endif  // TESTS_SUPPORT_SERVICE_PROCESS_H_
