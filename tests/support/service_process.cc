#include "support/service_process.h"

#include <cstdlib>
#include <memory>

#include "support/service_control_client.h"

#ifndef ZELK_SERVICE_SCRIPT
#define ZELK_SERVICE_SCRIPT "tests/service/run_service.py"
#endif

namespace zelk {
namespace test {

namespace {

constexpr char kPython[] = "/usr/bin/python3";
// The ready line is one JSON object; anything longer means the child is not our service.
constexpr size_t kMaxReadyLine = 64 * 1024;

std::string ScriptPath() {
  const char* env = std::getenv("ZELK_SERVICE_SCRIPT");
  return env != nullptr && *env != '\0' ? env : ZELK_SERVICE_SCRIPT;
}

}  // namespace

ServiceProcess::ServiceProcess() = default;

ServiceProcess::~ServiceProcess() {
  Stop();
}

bool ServiceProcess::Start(const std::vector<std::string>& components,
                           const std::vector<std::string>& extra_args, int timeout_ms) {
  if (running()) {
    error_ = "already started";
    return false;
  }
  error_.clear();
  std::vector<std::string> args = {kPython, "-B", ScriptPath()};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  args.insert(args.end(), components.begin(), components.end());
  if (!child_.Start(args)) {
    error_ = child_.error();
    return false;
  }
  if (!ReadReadyLine(timeout_ms)) {
    std::string why = error_;
    Stop();
    error_ = why;
    return false;
  }
  return true;
}

bool ServiceProcess::ReadReadyLine(int timeout_ms) {
  child_.set_max_line(kMaxReadyLine);
  std::string line;
  switch (child_.Read(&line, timeout_ms)) {
    case ChildProcess::ReadResult::kLine:
      break;
    case ChildProcess::ReadResult::kTimeout:
      error_ = "service not ready before the time-out";
      return false;
    case ChildProcess::ReadResult::kClosed:
      error_ = "service exited before it was ready (see its stderr)";
      return false;
    case ChildProcess::ReadResult::kTooLong:
      error_ = "ready line too long";
      return false;
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string parse_error;
  if (!reader->parse(line.data(), line.data() + line.size(), &ready_, &parse_error) ||
      !ready_.isObject() || !ready_["ready"].asBool()) {
    error_ = "bad ready line: " + line;
    return false;
  }
  control_port_ = ready_["control"].asInt();
  ca_path_ = ready_["ca"].asString();
  cert_dir_ = ready_["cert_dir"].asString();
  if (control_port_ <= 0) {
    error_ = "ready line without a control port: " + line;
    return false;
  }
  return true;
}

void ServiceProcess::Stop() {
  child_.Stop(kStopTimeoutMs);
  control_port_ = 0;
}

int ServiceProcess::port(const std::string& name) const {
  const Json::Value& ports = ready_["ports"];
  if (!ports.isObject() || !ports[name].isInt())
    return 0;
  return ports[name].asInt();
}

std::string ServiceProcess::Url(const std::string& scheme, const std::string& name,
                                const std::string& path, const std::string& host) const {
  return scheme + "://" + host + ":" + std::to_string(port(name)) + path;
}

Json::Value ServiceProcess::Control(const std::string& command, const Json::Value& body) const {
  if (!running()) {
    Json::Value failed(Json::objectValue);
    failed["ok"] = false;
    failed["error"] = "service not running";
    return failed;
  }
  return ServiceControlClient(control_port_).Call(command, body);
}

}  // namespace test
}  // namespace zelk
