#include "tests/service/kcp_node/kcp_node_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace zelk {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

KcpNodeProcess::~KcpNodeProcess() { Stop(); }

bool KcpNodeProcess::Start(const std::string& path, const std::vector<std::string>& args) {
  int to_child[2];
  int from_child[2];
  if (::pipe(to_child) != 0) return false;
  if (::pipe(from_child) != 0) return false;
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    ::dup2(to_child[0], STDIN_FILENO);
    ::dup2(from_child[1], STDOUT_FILENO);
    ::close(to_child[0]);
    ::close(to_child[1]);
    ::close(from_child[0]);
    ::close(from_child[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  Json::Value hello = WaitForEvent("listening", 10000);
  if (hello.isNull()) return false;
  port_ = hello["port"].asInt();
  return port_ > 0;
}

Json::Value KcpNodeProcess::Send(const Json::Value& command) {
  Json::Value tagged = command;
  int tag = next_tag_++;
  tagged["tag"] = tag;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::string line = Json::writeString(writer, tagged) + "\n";
  if (in_ < 0 || ::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return Json::Value();
  }
  if (command["cmd"] == "quit") return Json::Value();
  // The node has acted on it once it answers.
  size_t scan = 0;
  return WaitFor([tag](const Json::Value& e) { return e["tag"] == tag; }, 5000, &scan);
}

Json::Value KcpNodeProcess::Command(const std::string& cmd, const Json::Value& conn) {
  Json::Value c;
  c["cmd"] = cmd;
  if (!conn.isNull()) c["conn"] = conn;
  return Send(c);
}

bool KcpNodeProcess::ReadSome(int wait_ms) {
  pollfd p{out_, POLLIN, 0};
  if (out_ < 0 || ::poll(&p, 1, wait_ms) <= 0) return false;
  char buf[4096];
  ssize_t n = ::read(out_, buf, sizeof(buf));
  if (n <= 0) return false;
  pending_.append(buf, static_cast<size_t>(n));
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  size_t nl;
  while ((nl = pending_.find('\n')) != std::string::npos) {
    std::string line = pending_.substr(0, nl);
    pending_.erase(0, nl + 1);
    Json::Value event;
    std::string error;
    if (reader->parse(line.data(), line.data() + line.size(), &event, &error)) {
      events_.push_back(event);
    }
  }
  return true;
}

Json::Value KcpNodeProcess::WaitFor(const std::function<bool(const Json::Value&)>& match,
                                    int timeout_ms, size_t* from) {
  size_t* cursor = from ? from : &cursor_;
  int64_t deadline = NowMs() + timeout_ms;
  while (true) {
    for (; *cursor < events_.size(); ++*cursor) {
      if (match(events_[*cursor])) return events_[(*cursor)++];
    }
    int64_t left = deadline - NowMs();
    if (left <= 0) return Json::Value();
    ReadSome(static_cast<int>(left));
  }
}

Json::Value KcpNodeProcess::WaitForEvent(const std::string& name, int timeout_ms) {
  return WaitFor([&](const Json::Value& e) { return e["event"].asString() == name; },
                 timeout_ms);
}

void KcpNodeProcess::Stop() {
  if (pid_ <= 0) return;
  Command("quit");
  if (in_ >= 0) ::close(in_);
  in_ = -1;
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    ::poll(nullptr, 0, 10);
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

}  // namespace zelk
