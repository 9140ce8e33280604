#include "tests/service/kcp_node/kcp_node_process.h"

#include <chrono>
#include <memory>

namespace zelk {
namespace {

// The node leaves by itself on "quit"; stuck, it is stopped harder after this.
constexpr int kQuitTimeoutMs = 2000;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

KcpNodeProcess::~KcpNodeProcess() { Stop(); }

bool KcpNodeProcess::Start(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), args.begin(), args.end());
  if (!child_.Start(argv)) return false;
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
  if (!child_.WriteLine(Json::writeString(writer, tagged))) return Json::Value();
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
  std::string line;
  test::ChildProcess::ReadResult result = child_.Read(&line, wait_ms);
  if (result == test::ChildProcess::ReadResult::kTimeout) return true;
  if (result != test::ChildProcess::ReadResult::kLine) return false;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value event;
  std::string error;
  if (reader->parse(line.data(), line.data() + line.size(), &event, &error)) {
    events_.push_back(event);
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
    // A node whose output has ended says no more: waiting on would only spin.
    if (!ReadSome(static_cast<int>(left))) return Json::Value();
  }
}

Json::Value KcpNodeProcess::WaitForEvent(const std::string& name, int timeout_ms) {
  return WaitFor([&](const Json::Value& e) { return e["event"].asString() == name; },
                 timeout_ms);
}

void KcpNodeProcess::Stop() {
  if (!child_.running()) return;
  Command("quit");
  child_.Stop(kQuitTimeoutMs);
}

}  // namespace zelk
