// The KCP side of the local signalling service. Speaks JSON lines: events on
// stdout, commands on stdin (see README.md). Ends on "quit" or end of input.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include <json/json.h>

#include "tests/service/kcp_node/kcp_node.h"

namespace {

void Print(const Json::Value& event) {
  static Json::StreamWriterBuilder* writer = [] {
    auto* w = new Json::StreamWriterBuilder();
    (*w)["indentation"] = "";
    return w;
  }();
  std::string line = Json::writeString(*writer, event);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Usage() {
  std::fprintf(stderr,
               "usage: kcp_node [--host IPV4] [--port N] [--echo] [--silent] [--refuse]\n"
               "  events on stdout, commands on stdin, one JSON object a line\n");
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string host = "127.0.0.1";
  Json::Value modes(Json::arrayValue);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--host" && i + 1 < argc) {
      host = argv[++i];
    } else if (arg == "--echo" || arg == "--silent" || arg == "--refuse") {
      Json::Value c;
      c["cmd"] = arg.substr(2);
      c["on"] = true;
      modes.append(c);
    } else {
      Usage();
      return 2;
    }
  }
  zelk::KcpNode node;
  if (!node.Start(host, port)) {
    std::perror("kcp_node: bind");
    return 1;
  }
  node.SetEventSink(Print);
  std::string error;
  for (const Json::Value& c : modes) node.Command(c, &error);
  Json::Value hello;
  hello["event"] = "listening";
  hello["port"] = node.port();
  Print(hello);

  std::string pending;
  Json::CharReaderBuilder reader_builder;
  std::unique_ptr<Json::CharReader> reader(reader_builder.newCharReader());
  while (true) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) > 0) {
      char buf[4096];
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof(buf));
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
      size_t nl;
      bool quit = false;
      while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (line.empty()) continue;
        Json::Value command;
        std::string parse_error;
        Json::Value answer;
        if (!reader->parse(line.data(), line.data() + line.size(), &command, &parse_error)) {
          answer["event"] = "error";
          answer["error"] = "bad JSON: " + parse_error;
        } else if (command["cmd"].asString() == "quit") {
          quit = true;
          break;
        } else if (!node.Command(command, &error)) {
          answer["event"] = "error";
          answer["error"] = error;
        } else {
          answer["event"] = "done";
        }
        if (command.isObject() && command.isMember("tag")) answer["tag"] = command["tag"];
        Print(answer);
      }
      if (quit) break;
    }
    node.Poll(5);
  }
  return 0;
}
