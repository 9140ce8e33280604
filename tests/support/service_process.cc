#include "support/service_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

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
constexpr int kReapPollMs = 10;

using Clock = std::chrono::steady_clock;

std::string ScriptPath() {
  const char* env = std::getenv("ZELK_SERVICE_SCRIPT");
  return env != nullptr && *env != '\0' ? env : ZELK_SERVICE_SCRIPT;
}

void CloseFd(int* fd) {
  if (*fd >= 0)
    close(*fd);
  *fd = -1;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(int stdin_fd, int stdout_fd, char* const argv[]) {
  if (dup2(stdin_fd, STDIN_FILENO) < 0 || dup2(stdout_fd, STDOUT_FILENO) < 0)
    _exit(127);
  // Sockets of the test must not live on in the service, or closing them would not be
  // seen by their peers.
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
  {
    long max_fd = sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (max_fd > 0 ? max_fd : 1024); ++fd)
      close(static_cast<int>(fd));
  }
  execv(kPython, argv);
  _exit(127);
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
  // argv is built before fork: the child may not allocate.
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + strerror(errno);
    return false;
  }
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + strerror(errno);
    close(in_pipe[0]);
    close(in_pipe[1]);
    return false;
  }
  pid_t pid = fork();
  if (pid == 0)
    ExecChild(in_pipe[0], out_pipe[1], argv.data());
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (pid < 0) {
    error_ = std::string("fork: ") + strerror(errno);
    close(in_pipe[1]);
    close(out_pipe[0]);
    return false;
  }
  pid_ = pid;
  stdin_fd_ = in_pipe[1];
  stdout_fd_ = out_pipe[0];
  if (!ReadReadyLine(timeout_ms)) {
    std::string why = error_;
    Stop();
    error_ = why;
    return false;
  }
  return true;
}

bool ServiceProcess::ReadReadyLine(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string line;
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      error_ = "service not ready before the time-out";
      return false;
    }
    pollfd p = {stdout_fd_, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      continue;  // the deadline check above ends the loop
    char buf[4096];
    ssize_t got = read(stdout_fd_, buf, sizeof(buf));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      error_ = "service exited before it was ready (see its stderr)";
      return false;
    }
    line.append(buf, static_cast<size_t>(got));
    if (line.size() > kMaxReadyLine) {
      error_ = "ready line too long";
      return false;
    }
  }
  line.resize(line.find('\n'));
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
  return control_port_ > 0;
}

bool ServiceProcess::WaitExit(int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD))
      return true;
    if (Clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kReapPollMs));
  }
}

void ServiceProcess::Stop() {
  if (pid_ > 0) {
    CloseFd(&stdin_fd_);
    if (!WaitExit(kStopTimeoutMs)) {
      kill(pid_, SIGTERM);
      if (!WaitExit(kStopTimeoutMs)) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
      }
    }
    pid_ = -1;
  }
  CloseFd(&stdin_fd_);
  CloseFd(&stdout_fd_);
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
