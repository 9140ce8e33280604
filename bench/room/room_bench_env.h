#ifndef BENCH_ROOM_ROOM_BENCH_ENV_H_
#define BENCH_ROOM_ROOM_BENCH_ENV_H_

// What the room benchmarks share: the client tests' engine side and local
// service (test/client_test_base.h), reached outside a test suite, and the
// process's own counters for leak checks.
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "rtc_base/logging.h"
#include "rtc_base/ssl_init.h"
#include "sdk/zcore_control/test/client_test_base.h"

namespace zelk {
namespace bench {

// The suite's statics without a suite: the benchmark owns the environment.
class RoomBenchEnv : public test::ClientTestBase {
 public:
  // False, with the reason printed, when the engine or the service fails.
  static bool Start(const char* name) {
    rtc::InitializeSSL();
    rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
    env_ = new test::ClientTestEnv();
    std::string error;
    if (!env_->Start(&error)) {
      std::printf("%s: the engine or the local service did not start: %s\n", name, error.c_str());
      return false;
    }
    return true;
  }
  static void Stop() {
    delete env_;
    env_ = nullptr;
  }
  // A service command; false when it was refused.
  static bool Command(const std::string& cmd, const Json::Value& body = Json::Value(Json::objectValue)) {
    return service().Control(cmd, body)["ok"].asBool();
  }
  using ClientTestBase::Body;
  using ClientTestBase::Nodes;
  using ClientTestBase::service;

 private:
  void TestBody() override {}
};

inline double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// One "Name:   value kB" line of /proc/self/status, as a number; -1 if absent.
inline long StatusField(const std::string& name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, name.size() + 1, name + ":") == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

inline int OpenFds() {
  int n = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(dir)) {
      if (e->d_name[0] != '.') ++n;
    }
    ::closedir(dir);
    --n;  // the directory's own
  }
  return n;
}

}  // namespace bench
}  // namespace zelk

#endif  // BENCH_ROOM_ROOM_BENCH_ENV_H_
