#ifndef BENCH_PEER_CONNECTION_ANSWERER_PROCESS_H_
#define BENCH_PEER_CONNECTION_ANSWERER_PROCESS_H_

// The answering peer of a benchmark in a process of its own, as users meet
// it: the benchmark runs itself again with kAnswererFlag, and offer and
// answer cross the child's stdin and stdout as one JSON line each, the
// candidates inside the SDP as a real answer carries them. Everything else
// the child says goes to stderr (the logs) or is a JSON line too.

#include <json/json.h>

#include <iostream>
#include <memory>
#include <string>

#include "support/child_process.h"

namespace webrtc {
namespace bench {

constexpr char kAnswererFlag[] = "--answerer";

inline std::string WriteJson(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

inline bool ParseJson(const std::string& line, Json::Value* out) {
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  std::string errs;
  return reader->parse(line.data(), line.data() + line.size(), out, &errs) && out->isObject();
}

// The benchmark's side: starts the child and talks to it.
class AnswererProcess {
 public:
  bool Start() { return child_.Start({"/proc/self/exe", kAnswererFlag}); }
  bool Send(const Json::Value& v) { return child_.WriteLine(WriteJson(v)); }
  bool Receive(Json::Value* v, int timeout_ms) {
    std::string line;
    return child_.ReadLine(&line, timeout_ms) && ParseJson(line, v);
  }
  // The offer out, the answer back; empty when the child failed.
  std::string Answer(const std::string& offer, int timeout_ms) {
    Json::Value msg, reply;
    msg["offer"] = offer;
    if (!Send(msg) || !Receive(&reply, timeout_ms)) return "";
    return reply.get("answer", "").asString();
  }
  void Stop() { child_.Stop(); }

 private:
  zelk::test::ChildProcess child_;
};

// The child's side: its stdin and stdout.
inline bool ReadParentJson(Json::Value* v) {
  std::string line;
  return std::getline(std::cin, line) && ParseJson(line, v);
}
inline void WriteParentJson(const Json::Value& v) { std::cout << WriteJson(v) << std::endl; }

}  // namespace bench
}  // namespace webrtc

#endif  // BENCH_PEER_CONNECTION_ANSWERER_PROCESS_H_
