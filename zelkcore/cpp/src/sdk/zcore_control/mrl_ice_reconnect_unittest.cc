/*
 * Runs the reconnect timer without threads or a clock and compares the calls its observer records,
 * in order, with the ones wanted. The counting rules sit in one table of steps that RunSteps plays
 * on a new timer per row. The later tests cover what the table can't express: a missing observer,
 * removal from within a call, and the log lines.
 */
#include "sdk/zcore_control/mrl_ice_reconnect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtc_base/test/log_line_sink.h"

namespace zelk {
namespace {

// Flattens each call into one string, such as "attempt u1 s1 3", so that order, arguments and
// attempt number are compared together.
class RecordingObserver : public MrlIceReconnectObserver {
 public:
  void OnIceReconnectFailed(const std::string& user_id, const std::string& stream_id) override {
    calls.push_back("failed " + user_id + " " + stream_id);
  }
  void OnIceReconnect(const std::string& user_id, const std::string& stream_id,
                      int32_t attempt) override {
    calls.push_back("attempt " + user_id + " " + stream_id + " " + std::to_string(attempt));
  }
  std::vector<std::string> calls;
};

enum Op { kAdd, kContinue, kRemove, kRemoveWithCount };
struct Step {
  Op op;
  std::string stream;
  // Used by kAdd alone; rows for other steps pass "" just to reach `times`.
  std::string user = "u1";
  int times = 1;  // repeats of the step
};

// The observer calls that `steps` bring about on a timer of maximum `max`.
std::vector<std::string> RunSteps(int32_t max, const std::vector<Step>& steps) {
  MrlIceReconnectedTimer timer(max);
  RecordingObserver observer;
  timer.SetObserver(&observer);
  for (const Step& step : steps) {
    for (int i = 0; i < step.times; ++i) {
      switch (step.op) {
        case kAdd:
          timer.AddReconnectStream(step.user, step.stream, MrlIceReconnectedTimer::kFilterError);
          break;
        case kContinue:
          timer.ContinueReconnect(step.stream);
          break;
        case kRemove:
          timer.RemoveReconnectStream(step.stream, false);
          break;
        case kRemoveWithCount:
          timer.RemoveReconnectStream(step.stream, true);
          break;
      }
    }
  }
  return observer.calls;
}

// The calls wanted for attempts `from` to `to`, both included: 1 to 8 gives eight strings.
std::vector<std::string> Attempts(const std::string& user, const std::string& stream, int from,
                                  int to) {
  std::vector<std::string> calls;
  for (int n = from; n <= to; ++n)
    calls.push_back("attempt " + user + " " + stream + " " + std::to_string(n));
  return calls;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each row gives the whole list of calls wanted, so a call too many fails like one too few. Asking
// 9 times with a maximum of 3, 0 or -1 wants attempts 1 to 8 and one failure, as the constructor
// raises the maximum to 8. Asking 10 times at 8 wants two failures, since a failure adds nothing
// to the count.
TEST(MrlIceReconnectedTimerTest, CountsAttemptsPerStream) {
  struct Case {
    const char* name;
    int32_t max;
    std::vector<Step> steps;
    std::vector<std::string> want;
  } const cases[] = {
      {"a maximum of 3 allows 8 attempts; the ninth fails",
       3,
       {{kAdd, "s1"}, {kContinue, "s1", "", 9}},
       Join(Attempts("u1", "s1", 1, 8), {"failed u1 s1"})},
      {"no attempt below 8 is allowed (0)", 0, {{kAdd, "s1"}, {kContinue, "s1", "", 9}},
       Join(Attempts("u1", "s1", 1, 8), {"failed u1 s1"})},
      {"no attempt below 8 is allowed (-1)", -1, {{kAdd, "s1"}, {kContinue, "s1", "", 9}},
       Join(Attempts("u1", "s1", 1, 8), {"failed u1 s1"})},
      {"a maximum of 9 allows 9", 9, {{kAdd, "s1"}, {kContinue, "s1", "", 10}},
       Join(Attempts("u1", "s1", 1, 9), {"failed u1 s1"})},
      {"failing keeps failing without counting on", 8,
       {{kAdd, "s1"}, {kContinue, "s1", "", 10}},
       Join(Attempts("u1", "s1", 1, 8), {"failed u1 s1", "failed u1 s1"})},
      {"adding twice keeps the first user", 8,
       {{kAdd, "s1", "u1"}, {kAdd, "s1", "u2"}, {kContinue, "s1"}},
       {"attempt u1 s1 1"}},
      {"removal without the count: the next outage counts on", 8,
       {{kAdd, "s1"}, {kContinue, "s1", "", 3}, {kRemove, "s1"}, {kAdd, "s1"}, {kContinue, "s1"}},
       Attempts("u1", "s1", 1, 4)},
      {"removal with the count: the next outage starts at 1", 8,
       {{kAdd, "s1"},
        {kContinue, "s1", "", 3},
        {kRemoveWithCount, "s1"},
        {kAdd, "s1"},
        {kContinue, "s1"}},
       Join(Attempts("u1", "s1", 1, 3), {"attempt u1 s1 1"})},
      {"a stream never added gets nothing", 8, {{kContinue, "s9"}}, {}},
      {"a removed stream gets nothing though its count is kept", 8,
       {{kAdd, "s1"}, {kContinue, "s1"}, {kRemove, "s1"}, {kContinue, "s1"}},
       {"attempt u1 s1 1"}},
      {"removing an unknown stream changes nothing", 8,
       {{kAdd, "s1"}, {kRemoveWithCount, "s2"}, {kContinue, "s1"}},
       {"attempt u1 s1 1"}},
      {"streams count apart", 8,
       {{kAdd, "s1", "u1"}, {kAdd, "s2", "u2"}, {kContinue, "s1", "", 2}, {kContinue, "s2"}},
       {"attempt u1 s1 1", "attempt u1 s1 2", "attempt u2 s2 1"}},
  };
  // RunSteps makes a timer per row, so no count carries over from one row to the next.
  for (const Case& c : cases) EXPECT_EQ(c.want, RunSteps(c.max, c.steps)) << c.name;
}

// kClientMaxAttempts lies above the floor of 8, so the constructor has to keep it as given. The
// state follows from add and remove alone; no attempt is asked for in between.
TEST(MrlIceReconnectedTimerTest, IsReconnectingFromAddUntilRemove) {
  MrlIceReconnectedTimer timer(MrlIceReconnectedTimer::kClientMaxAttempts);
  EXPECT_EQ(MrlIceReconnectedTimer::kClientMaxAttempts, timer.max_attempts());
  EXPECT_FALSE(timer.IsReconnecting("s1"));
  timer.AddReconnectStream("u1", "s1", MrlIceReconnectedTimer::kConnectStateFailed);
  EXPECT_TRUE(timer.IsReconnecting("s1"));
  timer.RemoveReconnectStream("s1", false);
  EXPECT_FALSE(timer.IsReconnecting("s1"));
}

// The count goes up with or without an observer: two silent calls make 1 and 2, so the first
// recorded attempt is number 3. The fourth call, after the observer is cleared, records nothing.
TEST(MrlIceReconnectedTimerTest, WithoutObserverNothingIsCalledButAttemptsCount) {
  MrlIceReconnectedTimer timer(8);
  RecordingObserver observer;
  timer.AddReconnectStream("u1", "s1", 0);
  timer.ContinueReconnect("s1");
  timer.ContinueReconnect("s1");
  timer.SetObserver(&observer);
  timer.ContinueReconnect("s1");
  timer.SetObserver(nullptr);
  timer.ContinueReconnect("s1");
  EXPECT_EQ(std::vector<std::string>{"attempt u1 s1 3"}, observer.calls);
}

// The client takes a stream out when its attempt connects, possibly from
// within the call.
TEST(MrlIceReconnectedTimerTest, TheObserverMayRemoveTheStreamDuringItsCall) {
  MrlIceReconnectedTimer timer(8);
  struct Remover : RecordingObserver {
    // Has to be set before the first ContinueReconnect, as the override uses it unchecked.
    MrlIceReconnectedTimer* timer;
    void OnIceReconnect(const std::string& user_id, const std::string& stream_id,
                        int32_t attempt) override {
      RecordingObserver::OnIceReconnect(user_id, stream_id, attempt);
      // Erases the entries ContinueReconnect has just looked up while that method is still
      // running. The second ContinueReconnect then finds no stream, so one call is recorded in
      // all.
      timer->RemoveReconnectStream(stream_id, true);
    }
  } observer;
  observer.timer = &timer;
  timer.SetObserver(&observer);
  timer.AddReconnectStream("u1", "s1", 0);
  timer.ContinueReconnect("s1");
  timer.ContinueReconnect("s1");
  EXPECT_EQ(std::vector<std::string>{"attempt u1 s1 1"}, observer.calls);
  EXPECT_FALSE(timer.IsReconnecting("s1"));
}

// Adds the same stream for two users: the second add returns before its log line, so u1 appears
// once and u2 not at all. Reasons outside the enum, 5 and -1, are logged as unknown.
TEST(MrlIceReconnectedTimerTest, LogsEachOutageOnceWithTheReasonsName) {
  struct Case {
    int32_t reason;
    const char* name;
  } const cases[] = {{0, "ServerStreamDisconnected"},
                     {1, "FilterError"},
                     {2, "ConnectStateFailed"},
                     {5, "unknown"},
                     {-1, "unknown"}};
  for (const Case& c : cases) {
    rtc::test::LogLineSink log;
    MrlIceReconnectedTimer timer(8);
    timer.AddReconnectStream("u1", "s1", c.reason);
    timer.AddReconnectStream("u2", "s1", c.reason);
    EXPECT_EQ(1, log.Count("add reconnect stream, user_id: u1, stream_id: s1, reason: " +
                           std::string(c.name)))
        << c.reason;
    EXPECT_EQ(1, log.Count("add reconnect stream")) << c.reason;
    // The count is logged although no observer is set.
    timer.ContinueReconnect("s1");
    EXPECT_EQ(1, log.Count("stream id:s1, cur_count:1")) << c.reason;
  }
  rtc::test::LogLineSink log;
  { MrlIceReconnectedTimer timer(8); }
  // The inner scope has ended the timer by now, so its destructor's line is there to find.
  EXPECT_TRUE(log.Has("~MrlIceReconnectedTimer"));
}

}  // namespace
}  // namespace zelk
