// Leaving offline: a room-level client with its camera and microphone
// published loses its room node, either stalled (the node answers nothing)
// or dropped (the connection reset and reconnects hanging). What the engine
// waits for is the longer of ExitRoom and DestroyClient, each timed on the
// engine thread's caller; OnExitRoom comes by the leave time-out in between
// and is printed beside. Worst of the runs against 200 ms, the reference a
// user would accept for a leave that cannot reach the server. Lower is
// better.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "bench/room/room_bench_env.h"
#include "sdk/zcore_control/test/room_party.h"

namespace zelk {
namespace {

using bench::MsSince;
using bench::RoomBenchEnv;
using test::RoomParty;

constexpr double kBudgetMs = 200;
constexpr int kRunsPerCase = 5;
constexpr int kExitWaitMs = 3000;

struct Leave {
  double exit_ms = -1;
  double on_exit_ms = -1;
  double destroy_ms = -1;
};

bool LeaveOnce(const std::function<bool(RoomParty*)>& go_offline, Leave* out) {
  if (!RoomBenchEnv::Command("reset")) return false;
  RoomParty alice("alice");
  if (!alice.Enter(RoomBenchEnv::Nodes("n1"))) return false;
  alice.PublishCamera();
  if (!alice.events.WaitFor("sent_first_video", 1, 20000)) return false;
  if (!go_offline(&alice)) return false;
  const auto start = std::chrono::steady_clock::now();
  alice.Exit();
  out->exit_ms = MsSince(start);
  if (!alice.events.WaitFor("exit ", 1, kExitWaitMs)) return false;
  out->on_exit_ms = MsSince(start);
  const auto destroy_start = std::chrono::steady_clock::now();
  alice.DestroyClient();
  out->destroy_ms = MsSince(destroy_start);
  RoomBenchEnv::Command("room/stall", RoomBenchEnv::Body({{"node", "n1"}, {"on", false}}));
  RoomBenchEnv::Command("ws/handshake", RoomBenchEnv::Body({{"server", "n1"}, {"mode", "normal"}}));
  return true;
}

int Run() {
  if (!RoomBenchEnv::Start("room_leave_offline")) return 1;
  struct Case {
    const char* name;
    std::function<bool(RoomParty*)> go_offline;
  };
  const Case cases[] = {
      {"stalled node",
       [](RoomParty*) {
         return RoomBenchEnv::Command("room/stall", RoomBenchEnv::Body({{"node", "n1"}}));
       }},
      {"dropped link",
       [](RoomParty* p) {
         return RoomBenchEnv::Command(
                    "ws/handshake", RoomBenchEnv::Body({{"server", "n1"}, {"mode", "silent_tcp"}})) &&
                RoomBenchEnv::Command("ws/drop",
                                      RoomBenchEnv::Body({{"server", "n1"}, {"how", "reset"}})) &&
                p->events.WaitFor("connect_lost");
       }},
  };
  std::printf("room_leave_offline: the longer of ExitRoom and DestroyClient offline, lower is "
              "better; reference: a budget of %.0f ms\n", kBudgetMs);
  double worst = 0;
  bool ok = true;
  for (const Case& c : cases) {
    for (int i = 0; i < kRunsPerCase && ok; ++i) {
      Leave l;
      ok = LeaveOnce(c.go_offline, &l);
      std::printf("  %s, run %d: ExitRoom %.1f ms, OnExitRoom after %.0f ms, DestroyClient %.1f ms\n",
                  c.name, i + 1, l.exit_ms, l.on_exit_ms, l.destroy_ms);
      worst = std::max({worst, l.exit_ms, l.destroy_ms});
    }
  }
  RoomBenchEnv::Stop();
  if (!ok) {
    std::printf("  a run failed (no entry, no media or no OnExitRoom within %d ms)\n", kExitWaitMs);
    std::printf("leave_offline: ours/reference = n/a\n");
    return 1;
  }
  std::printf("  worst of %d: %.1f ms against %.0f ms\n", 2 * kRunsPerCase, worst, kBudgetMs);
  std::printf("leave_offline: ours/reference = %.2f\n", worst / kBudgetMs);
  return 0;
}

}  // namespace
}  // namespace zelk

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return zelk::Run();
}
