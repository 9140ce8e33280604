// Memory and handles over many room visits: one user cycles through enter,
// publish (camera and microphone), subscribe (another user's camera, to its
// first decoded frame), leave (OnExitRoom) and destroy of a room-level
// client, as the engine makes one per entry, while that other user stays
// in the room publishing. VmRSS (after malloc_trim) grows from cycle 50,
// once every lazy resource exists, to the last; the reference is a budget
// of 1 MiB for that growth. One reading swings by megabytes (buffers of
// the media in flight), so each end is the least reading of its cycle and
// the 9 before it. Lower is better. Open fds and threads after the
// last cycle are printed beside their values at cycle 50 (the baseline).
//
// room_cycles [cycles] (1000 unless given): when the first 50 cycles show
// that the rest would overrun kTimeBudgetS, the count is cut to what fits
// and the line says so.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/room/room_bench_env.h"
#include "sdk/zcore_control/test/room_party.h"

namespace zelk {
namespace {

using bench::MsSince;
using bench::RoomBenchEnv;
using test::RoomParty;

constexpr double kBudgetKiB = 1024;
constexpr int kBaselineCycle = 50;
constexpr int kDefaultCycles = 1000;
constexpr double kTimeBudgetS = 900;
constexpr int kStepWaitMs = 20000;
constexpr int kWindow = 10;

struct Usage {
  long rss_kib;
  int fds;
  long threads;
};

Usage Measure() {
  malloc_trim(0);
  return {bench::StatusField("VmRSS"), bench::OpenFds(), bench::StatusField("Threads")};
}

// One visit of `visitor` to `host`'s room; false (with what it heard) when a
// step does not come.
bool Cycle(RoomParty* visitor, RoomParty* host, std::string* failure) {
  // The recorders are the benchmark's own, the host's too (it hears every
  // visit and subscribes to it): emptied, so they do not grow.
  for (RoomParty* party : {visitor, host}) {
    party->events.Clear();
    party->actions.Clear();
  }
  visitor->NewClient();
  bool ok = visitor->Enter(RoomBenchEnv::Nodes("n1"));
  if (ok) {
    visitor->PublishCamera();
    visitor->View("bob");
    ok = visitor->events.WaitFor("first_video bob", 1, kStepWaitMs);
  }
  if (ok) {
    visitor->Exit();
    ok = visitor->events.WaitFor("exit ", 1, kStepWaitMs);
  }
  if (!ok) *failure = test::Join(visitor->events.Events());
  visitor->DestroyClient();
  return ok;
}

int Run(int cycles) {
  if (!RoomBenchEnv::Start("room_cycles")) return 1;
  int status = 0;
  {
    RoomParty bob("bob");
    RoomParty alice("alice");
    // The engine's client of the constructor is not used: each cycle makes its own.
    alice.DestroyClient();
    if (!bob.Enter(RoomBenchEnv::Nodes("n2"))) {
      std::printf("room_cycles: the publisher did not enter\n");
      std::printf("room_cycles_rss: ours/reference = n/a\n");
      RoomBenchEnv::Stop();
      return 1;
    }
    bob.PublishCamera();
    const Usage start = Measure();
    std::printf("room_cycles: VmRSS growth from cycle %d to the last of enter, publish, "
                "subscribe, leave, destroy, lower is better; reference: a budget of %.0f KiB\n",
                kBaselineCycle, kBudgetKiB);
    std::printf("  %d cycles asked for\n", cycles);
    std::printf("  before the first cycle: VmRSS %ld KiB, %d fds, %ld threads\n", start.rss_kib,
                start.fds, start.threads);
    Usage base{};
    long base_rss = 0;
    // The least VmRSS of the last kWindow cycles.
    std::vector<long> recent;
    auto least = [&recent] { return *std::min_element(recent.begin(), recent.end()); };
    std::string failure;
    int done = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= cycles; ++i) {
      if (!Cycle(&alice, &bob, &failure)) {
        std::printf("  cycle %d failed; heard: %s\n", i, failure.c_str());
        status = 1;
        break;
      }
      done = i;
      const Usage now = Measure();
      recent.push_back(now.rss_kib);
      if (recent.size() > static_cast<size_t>(kWindow)) recent.erase(recent.begin());
      if (i == kBaselineCycle) {
        base = now;
        base_rss = least();
        const double per_cycle_s = MsSince(t0) / 1000.0 / i;
        std::printf("  cycle %d (baseline): VmRSS %ld KiB (least of %d: %ld), %d fds, %ld threads; "
                    "%.2f s a cycle\n", i, base.rss_kib, kWindow, base_rss, base.fds, base.threads,
                    per_cycle_s);
        const int fits = kBaselineCycle + static_cast<int>((kTimeBudgetS - MsSince(t0) / 1000.0) /
                                                           per_cycle_s);
        if (fits < cycles) {
          std::printf("  %d cycles would take %.0f s, over the %.0f s this benchmark allows: "
                      "running %d cycles instead\n", cycles, per_cycle_s * cycles, kTimeBudgetS,
                      fits);
          cycles = fits;
        }
      } else if (i % 100 == 0) {
        std::printf("  cycle %d: VmRSS %ld KiB (least of %d: %ld), %d fds, %ld threads\n", i,
                    now.rss_kib, kWindow, least(), now.fds, now.threads);
      }
    }
    if (status == 0 && done >= kBaselineCycle) {
      const Usage end = Measure();
      const long growth = least() - base_rss;
      std::printf("  cycle %d (last): VmRSS %ld KiB (least of %d: %ld), %d fds (baseline %d%s), %ld threads "
                  "(baseline %ld%s); %.0f s in all\n", done, end.rss_kib, kWindow, least(), end.fds, base.fds,
                  end.fds == base.fds ? ", back" : ", NOT back", end.threads, base.threads,
                  end.threads == base.threads ? ", back" : ", NOT back", MsSince(t0) / 1000.0);
      std::printf("  VmRSS growth over %d cycles (least of %d at each end): %ld KiB against %.0f "
                  "KiB; single readings: %ld KiB\n", done - kBaselineCycle, kWindow, growth,
                  kBudgetKiB, end.rss_kib - base.rss_kib);
      std::printf("room_cycles_rss: ours/reference = %.2f\n",
                  std::max(0L, growth) / kBudgetKiB);
      if (end.fds != base.fds || end.threads != base.threads) status = 1;
    } else {
      if (status == 0) std::printf("  fewer than %d cycles: no baseline\n", kBaselineCycle);
      std::printf("room_cycles_rss: ours/reference = n/a\n");
      status = 1;
    }
  }
  RoomBenchEnv::Stop();
  return status;
}

}  // namespace
}  // namespace zelk

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : zelk::kDefaultCycles;
  return zelk::Run(cycles);
}
