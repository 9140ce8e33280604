/*
 * Runs the sniffer end to end against a local service: it fetches a task, probes the listed
 * servers round by round, and reports failures and a final result to the recorder. SetTask and
 * Task shape the task answer, Probe sets how a server path behaves, and the tests then wait for
 * failures, results or the finished state. Sniffer and recorder are used only on the engine
 * thread, through Run and OnEngine, so the test thread works on copies. Task parsing is tested on
 * a fake clock with an unreachable server; the tests with live servers use real time.
 */
#include "sdk/zcore_control/mrl_sniffer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json_helpers.h"
#include "rtc_base/event.h"
#include "rtc_base/fake_clock.h"
#include "sdk/zcore_webrtc/mrl_peer_test_env.h"

namespace zelk {
namespace {

// Waits on the wall clock, so that it also works under the fake clock.
bool WaitReal(const std::function<bool()>& cond, int ms = 20000) {
  // Polls every 10 ms and checks once more after the last sleep. Time spent in the condition, such
  // as a trip to the engine thread, is not counted against the limit.
  for (int waited = 0; waited < ms; waited += 10) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

// A loopback port nothing listens on: an unreachable probe server.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is still 0, which lets the system pick a free one; getsockname then reads
  // back which it was.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // The socket never listened and is now closed, so a connection to this port is refused at once
  // instead of running into a time-out.
  close(fd);
  return ntohs(addr.sin_port);
}

// One reported failure. The server is the JSON text that ServerText builds, or empty when the task
// itself failed.
struct Failure {
  int code;
  std::string message;
  std::string server;
};

class Recorder : public MrlSnifferObserver {
 public:
  void OnSnifferFailed(MrlSniffer*, int32_t code, const std::string& message,
                       const std::string& server) override {
    failures.push_back({code, message, server});
  }
  void OnSnifferCompleted(MrlSniffer*, const std::string& result) override {
    results.push_back(result);
  }
  std::vector<Failure> failures;
  std::vector<std::string> results;
};

class MrlSnifferTest : public ::testing::Test {
 protected:
  void StartEnv() {
    std::string error;
    ASSERT_TRUE(env_.Start(&error, {"media", "http"})) << error;
    Run([this] {
      // Made on the engine thread, like each later call to it; the test thread never touches it
      // directly.
      sniffer_ = std::make_unique<MrlSniffer>(&recorder_);
      sniffer_->SetParams("room1@app1", "u1", "sig-1", "linux");
    });
  }
  void TearDown() override {
    Run([this] {
      if (foreign_) foreign_->Close();  // it reports to the sniffer
      foreign_ = nullptr;
      sniffer_.reset();
    });
  }
  std::string Url(const std::string& component, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(env_.service().port(component)) + path;
  }
  // The task endpoint: an http rule whose body lists probe servers.
  void SetTask(const Json::Value& answer) {
    Json::Value rule;
    rule["path"] = "/task";
    rule["body"] = JsonValueToString(answer);
    ASSERT_TRUE(env_.service().Control("http/rule", rule)["ok"].asBool());
  }
  // Builds a task answer with the given duration, rounds and servers. Locations are numbered from
  // 1 in list order, so the third address is "loc3", which the tests use to tell which server
  // failed.
  static Json::Value Task(int duration, int loops, const std::vector<std::string>& addresses) {
    Json::Value answer;
    answer["code"] = 200;
    Json::Value& data = answer["data"];
    data["duration"] = duration;
    data["interval"] = 0;
    data["intervalDataChannel"] = 1;
    data["maxLoopNum"] = loops;
    data["urls"] = Json::Value(Json::arrayValue);
    int n = 0;
    for (const std::string& a : addresses) {
      Json::Value url;
      url["address"] = a;
      url["location"] = "loc" + std::to_string(++n);
      data["urls"].append(url);
    }
    return answer;
  }
  static std::string MediaAddress(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  void Probe(const std::string& path, const char* key, Json::Value value) {
    Json::Value p;
    p["path"] = path;
    p["interval_ms"] = 100;
    // A null key leaves the server at plain pinging, one ping every 100 ms; otherwise the key adds
    // one special behaviour, such as closing after three pings.
    if (key) p[key] = value;
    ASSERT_TRUE(env_.service().Control("media/probe", p)["ok"].asBool());
  }
  // Posted, not invoked: an invoke would also run inside a blocking call the
  // engine thread makes (closing a peer connection), in the middle of a step.
  void Run(std::function<void()> f) {
    rtc::Event done;
    // Holds references to locals of this function, which stay alive because Run waits for the
    // event before it returns.
    env_.thread()->PostTask(RTC_FROM_HERE, [&] {
      f();
      done.Set();
    });
    ASSERT_TRUE(done.Wait(30000));
  }
  template <class T>
  T OnEngine(std::function<T()> f) {
    T value{};
    Run([&] { value = f(); });
    return value;
  }
  bool Start() {
    return OnEngine<bool>([this] { return sniffer_->Start(Url("http", "/task")); });
  }
  bool Finished() {
    return OnEngine<bool>([this] { return sniffer_->finished(); });
  }
  std::vector<Failure> Failures() {
    // Returns a copy made on the engine thread, so the test can read it while the sniffer goes on
    // adding failures.
    return OnEngine<std::vector<Failure>>([this] { return recorder_.failures; });
  }
  std::vector<std::string> Results() {
    return OnEngine<std::vector<std::string>>([this] { return recorder_.results; });
  }
  static std::string ServerText(const std::string& address, const std::string& location) {
    // JsonCpp keeps object members sorted by name, so the text does not depend on the order of
    // these assignments and can be compared as a string.
    Json::Value s;
    s["address"] = address;
    s["location"] = location;
    return JsonValueToString(s);
  }

  test::PeerTestEnv env_;
  Recorder recorder_;
  std::unique_ptr<MrlSniffer> sniffer_;
  rtc::scoped_refptr<MrlSnifferChannel> foreign_;
};

// Task answers, on the fake clock: the failure each gives, or the timing read.
struct TaskCase {
  const char* name;
  Json::Value rule;  // path "/task" is added
  int code;          // 0: no failure of the task
  const char* message;
  // The timing the sniffer should hold after reading the task; left at 0 and not checked where the
  // task itself fails.
  int duration_s, interval_s, interval_data_channel_s, max_loop_num;
};

TEST_F(MrlSnifferTest, TaskCases) {
  rtc::ScopedFakeClock clock;
  StartEnv();
  // A server that refuses at once ends its probe without any media connection, so the timing of
  // rounds can be tested on the fake clock alone.
  const std::string unreachable = MediaAddress(ClosedPort(), "/none");
  auto body = [](Json::Value answer) {
    Json::Value r;
    r["body"] = JsonValueToString(answer);
    return r;
  };
  auto status = [](int s) {
    Json::Value r;
    r["status"] = s;
    return r;
  };
  auto text = [](const char* t) {
    Json::Value r;
    r["body"] = t;
    return r;
  };
  // The task answer reports success as 200, unlike a probe server's answer, where the code is 0.
  Json::Value not_200 = Task(1, 1, {unreachable});
  not_200["code"] = 404;
  Json::Value no_urls = Task(1, 1, {});
  // Values out of range: the test expects duration 0 to be read as 15, 0 rounds as 1, interval 7
  // as 3 and data channel interval -1 as 3.
  Json::Value defaults = Task(0, 0, {unreachable});
  defaults["data"]["interval"] = 7;
  defaults["data"]["intervalDataChannel"] = -1;
  // Values in range are kept: 2 s, 3 rounds and a data channel interval of 4. The interval stays
  // at the 0 that Task writes, and is expected to be read as 1.
  Json::Value given = Task(2, 3, {unreachable});
  given["data"]["intervalDataChannel"] = 4;
  const std::vector<TaskCase> cases = {
      {"HTTP status 500", status(500), 500, "", 0, 0, 0, 0},
      {"not JSON", text("not json"), 513, "parse respond error", 0, 0, 0, 0},
      {"code not 200", body(not_200), 513, "parse respond error", 0, 0, 0, 0},
      {"no servers", body(no_urls), 513, "sniffer server is empty", 0, 0, 0, 0},
      {"defaults", body(defaults), 0, "", 15, 3, 3, 1},
      {"given", body(given), 0, "", 2, 1, 4, 3},
  };
  for (const TaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the rule and the request log of the previous case; the count of exactly one request
    // below depends on it.
    ASSERT_TRUE(env_.service().Control("reset", Json::Value())["ok"].asBool());
    Json::Value rule = c.rule;
    rule["path"] = "/task";
    ASSERT_TRUE(env_.service().Control("http/rule", rule)["ok"].asBool());
    Run([this] {
      recorder_.failures.clear();
      // A new sniffer for each case, because Start accepts only one task per sniffer. The old one
      // is destroyed here, on the engine thread.
      sniffer_ = std::make_unique<MrlSniffer>(&recorder_);
      sniffer_->SetParams("room1@app1", "u1", "sig-1", "linux");
    });
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Start());  // a sniffer requests its task once
    if (c.code != 0) {
      ASSERT_TRUE(WaitReal([this] { return !Failures().empty(); }));
      const Failure f = Failures()[0];
      EXPECT_EQ(f.code, c.code);
      if (*c.message) {
        EXPECT_EQ(f.message, c.message);
      }
      EXPECT_EQ(f.server, "");
    } else {
      // The unreachable server fails at once; its timing was read.
      ASSERT_TRUE(WaitReal([this] { return !Failures().empty(); }));
      EXPECT_EQ(Failures()[0].code, MrlSniffer::kErrorConnect);
      EXPECT_EQ(Failures()[0].server, ServerText(unreachable, "loc1"));
      EXPECT_EQ(OnEngine<int>([this] { return sniffer_->duration_s(); }), c.duration_s);
      EXPECT_EQ(OnEngine<int>([this] { return sniffer_->interval_s(); }), c.interval_s);
      EXPECT_EQ(OnEngine<int>([this] { return sniffer_->interval_data_channel_s(); }),
                c.interval_data_channel_s);
      EXPECT_EQ(OnEngine<int>([this] { return sniffer_->max_loop_num(); }), c.max_loop_num);
      // The next round starts the last interval later, not a moment before.
      clock.AdvanceTime(c.interval_data_channel_s * 1000 - 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(Failures().size(), 1u);
      clock.AdvanceTime(1);
      // The last millisecond ends the gap. With 3 rounds the same server fails a second time; with
      // 1 round the sniffer is finished.
      if (c.max_loop_num > 1) {
        ASSERT_TRUE(WaitReal([this] { return Failures().size() == 2; }));
      } else {
        ASSERT_TRUE(WaitReal([this] { return Finished(); }));
      }
    }
    // One task request: a GET carrying the parameters.
    Json::Value requests = env_.service().Control("http/requests", Json::Value())["requests"];
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"].asString(), "GET");
    Json::Value sent;
    ASSERT_TRUE(ParseJson(requests[0]["body"].asString(), &sent));
    // Parsed and written again, so spacing in the request does not matter and the members come out
    // sorted. The platform given to SetParams is not part of the task request.
    EXPECT_EQ(JsonValueToString(sent), "{\"room_id\":\"room1@app1\",\"sig\":\"sig-1\",\"user_id\":\"u1\"}");
    EXPECT_TRUE(Results().empty());
  }
}

TEST_F(MrlSnifferTest, TwoRoundsOverAHealthyServerAreRecordedAndPingsAnswered) {
  StartEnv();
  Probe("/ok", nullptr, Json::Value());
  const std::string ok = MediaAddress(env_.service().port("media"), "/ok");
  // Two rounds of one second each over the same server, so it must appear twice in the result.
  SetTask(Task(1, 2, {ok}));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitReal([this] { return !Results().empty(); }, 30000));
  EXPECT_TRUE(Failures().empty());
  EXPECT_TRUE(Finished());
  Json::Value result;
  ASSERT_TRUE(ParseJson(Results()[0], &result));
  // The result carries the task along with the measurements, with its field names unchanged.
  EXPECT_EQ(result["task"]["maxLoopNum"].asInt(), 2);
  ASSERT_EQ(result["result"].size(), 2u);
  for (const Json::Value& entry : result["result"]) {
    EXPECT_EQ(entry["domain"].asString(), ok);
    EXPECT_EQ(entry["duration"].asInt(), 1);
    EXPECT_GE(entry["ping"].asInt(), 3);  // one every 100 ms for 1 s, timers may lag
    EXPECT_LE(entry["ping"].asInt(), 12);
  }
  // The replies: the ping's id, the server clock at arrival and reply.
  Json::Value messages = env_.service().Control("media/messages", Json::Value())["items"];
  ASSERT_GE(messages.size(), 10u);
  Json::Value first = messages[0]["json"];
  EXPECT_EQ(first["jsonrpc"].asString(), "2.0");
  EXPECT_EQ(first["id"].asInt(), 1);
  const Json::Value& r = first["result"];
  EXPECT_GT(r["receiver"].asInt64(), 0);
  EXPECT_EQ(r["costTime"].asInt64(), r["send"].asInt64() - r["receiver"].asInt64());
  EXPECT_GE(r["costTime"].asInt64(), 0);
  EXPECT_EQ(messages[1]["json"]["id"].asInt(), 2);
  // Two sessions, one per round, each with its own unordered channel.
  EXPECT_EQ(env_.service().Control("media/sessions", Json::Value())["sessions"].size(), 2u);
}

TEST_F(MrlSnifferTest, ClosingSilentAndUnreachableServersInOneRound) {
  StartEnv();
  const int media = env_.service().port("media");
  Probe("/k3", "close_after_pings", 3);
  Probe("/quiet", "silent", true);
  Probe("/ok", nullptr, Json::Value());
  const std::string k3 = MediaAddress(media, "/k3");
  const std::string quiet = MediaAddress(media, "/quiet");
  const std::string unreachable = MediaAddress(ClosedPort(), "/none");
  const std::string ok = MediaAddress(media, "/ok");
  // The order matters for the checks: the failures must come as loc2 then loc3, and the results as
  // the first and last server.
  SetTask(Task(1, 1, {k3, quiet, unreachable, ok}));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitReal([this] { return Finished(); }, 30000));
  const std::vector<Failure> failures = Failures();
  // The server that closed early is not among the failures: it had sent pings, so it counts as
  // measured.
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].code, -1);
  EXPECT_EQ(failures[0].message, "connect sniffer failed");
  EXPECT_EQ(failures[0].server, ServerText(quiet, "loc2"));
  EXPECT_EQ(failures[1].server, ServerText(unreachable, "loc3"));
  ASSERT_EQ(Results().size(), 1u);
  Json::Value result;
  ASSERT_TRUE(ParseJson(Results()[0], &result));
  ASSERT_EQ(result["result"].size(), 2u);
  EXPECT_EQ(result["result"][0]["domain"].asString(), k3);
  EXPECT_EQ(result["result"][0]["ping"].asInt(), 3);
  // Durations are whole seconds: three pings 100 ms apart take about 0.3 s, which gives 0.
  EXPECT_EQ(result["result"][0]["duration"].asInt(), 0);  // closed after 0.3 s
  EXPECT_EQ(result["result"][1]["domain"].asString(), ok);
  EXPECT_EQ(result["result"][1]["duration"].asInt(), 1);
}

TEST_F(MrlSnifferTest, ServerStuckConnectingEndsAfterItsDuration) {
  StartEnv();
  Probe("/stuck", nullptr, Json::Value());
  Json::Value options;
  // Without candidates in the answer the peer has no address to try, so it neither opens nor fails
  // by itself, and the task's duration of 1 s has to end the probe.
  options["strip_candidates"] = true;
  ASSERT_TRUE(env_.service().Control("media/options", options)["ok"].asBool());
  const std::string stuck = MediaAddress(env_.service().port("media"), "/stuck");
  SetTask(Task(1, 1, {stuck}));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitReal([this] { return Finished(); }, 15000));
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0].code, -1);
  EXPECT_EQ(Failures()[0].server, ServerText(stuck, "loc1"));
  EXPECT_TRUE(Results().empty());  // no entry: no completion
}

// The events of a channel that is not the current one count for nothing:
// a pinging channel of another owner reports to the sniffer while the
// sniffer's own server stays silent.
TEST_F(MrlSnifferTest, CallbacksOfAnotherChannelAreIgnored) {
  StartEnv();
  const int media = env_.service().port("media");
  Probe("/quiet", "silent", true);
  Probe("/k3", "close_after_pings", 3);
  const std::string quiet = MediaAddress(media, "/quiet");
  // Two seconds leave the foreign channel time for its three pings, 100 ms apart, while the
  // sniffer is still on the silent server.
  SetTask(Task(2, 1, {quiet}));
  ASSERT_TRUE(Start());
  Run([&] {
    // The sniffer is passed as this channel's observer although it did not create it, so the
    // foreign events reach the same callbacks as those of its own channel.
    foreign_ = MrlSnifferChannel::Create(MediaAddress(media, "/k3"), "linux", sniffer_.get());
    foreign_->Connect();
  });
  ASSERT_TRUE(WaitReal([this] { return Finished(); }, 20000));
  // Had the foreign pings been counted, the silent server would have looked alive and got a result
  // entry instead of this failure.
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_EQ(Failures()[0].server, ServerText(quiet, "loc1"));
  EXPECT_TRUE(Results().empty());
  // The foreign channel did get its pings.
  Json::Value filter;
  filter["event"] = "ping";
  // Exactly three, because that path closes after three pings and the silent server sends none.
  // Without this check the test would also pass if the foreign channel had never connected.
  EXPECT_EQ(env_.service().Control("media/events", filter)["items"].size(), 3u);
}

}  // namespace
}  // namespace zelk
