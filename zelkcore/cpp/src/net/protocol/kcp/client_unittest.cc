/*
 * Tests the client end to end over loopback UDP. Most tests start a node process, let a Recorder
 * collect the callbacks as strings such as "open" or "close 415", and compare the whole list, so a
 * missing, doubled or misplaced report fails. That comparison follows Close, which has drained the
 * event queue by the time it returns. Time-outs run on a fake clock, and the test of descriptor
 * reuse replaces the node with a bare socket.
 */
#include "net/protocol/kcp/client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/protocol/kcp/kcp_url.h"
#include "net/protocol/kcp/session.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"
#include "tests/service/kcp_node/kcp_node_process.h"

namespace zelk {
namespace {

// An upper bound in real time; a wait ends as soon as its event is there.
constexpr int kWaitMs = 5000;

// What a client reported, in order, with bounded waits.
class Recorder {
 public:
  // Passes this object as the user pointer, so the recorder must outlive the client. The tests
  // declare it first for that reason.
  void Attach(KcpClient* client, bool with_message = true) {
    client->RegisterOpen("open", this, [](void* u) { static_cast<Recorder*>(u)->Add("open"); });
    client->RegisterClose("close", this, [](void* u, int code) {
      static_cast<Recorder*>(u)->Add("close " + std::to_string(code));
    });
    client->RegisterFail("fail", this, [](void* u, int code) {
      static_cast<Recorder*>(u)->Add("fail " + std::to_string(code));
    });
    if (with_message) {
      client->RegisterMessage("message", this, [](void* u, const std::string& text) {
        static_cast<Recorder*>(u)->Add("message " + text);
      });
    }
  }
  // Called on the client's event thread while the test thread waits or reads.
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(event);
    cv_.notify_all();
  }
  bool WaitFor(const std::string& event, int timeout_ms = kWaitMs) {
    std::unique_lock<std::mutex> lock(mu_);
    // Searches everything recorded so far, so an event that came before the call counts too. The
    // whole string must match. A timeout of 0 makes this a plain check.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      for (const std::string& e : events_) {
        if (e == event) return true;
      }
      return false;
    });
  }
  std::vector<std::string> events() {
    // Returns a copy, since the event thread may append while the caller compares.
    std::lock_guard<std::mutex> lock(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

class KcpClientTest : public ::testing::Test {
 protected:
  // A fresh node for each test, so commands such as "silent" do not carry over.
  void SetUp() override { ASSERT_TRUE(node_.Start(ZELK_KCP_NODE_PATH)); }

  std::string Url(const std::string& query = "token=abc") {
    return "kcp://127.0.0.1:" + std::to_string(node_.port()) + "?" + query;
  }

  // Connects and waits for the login answer.
  std::unique_ptr<KcpClient> LoggedIn(Recorder* recorder, int timeout_ms = 10000) {
    // Uses EXPECT rather than ASSERT, because ASSERT needs a function that returns void. A failed
    // login therefore still hands back a client.
    auto client = std::make_unique<KcpClient>(timeout_ms);
    recorder->Attach(client.get());
    client->Connect(Url());
    EXPECT_TRUE(recorder->WaitFor("open"));
    EXPECT_FALSE(node_.WaitForEvent("login").isNull());
    return client;
  }

  // The conversation of the node's latest login.
  uint32_t LoginConv() {
    uint32_t conv = 0;
    for (const Json::Value& e : node_.events()) {
      if (e["event"] == "login") conv = e["conv"].asUInt();
    }
    return conv;
  }

  KcpNodeProcess node_;
};

TEST_F(KcpClientTest, LoginMessagesAndLogout) {
  Recorder recorder;
  auto client = std::make_unique<KcpClient>(10000);
  recorder.Attach(client.get());
  // The token holds an escaped "&". If it were decoded before sending, the node would see the
  // token end at "abc" and a stray "def" after it.
  client->Connect(Url("token=abc%26def&ip=1.2.3.4"));
  ASSERT_TRUE(recorder.WaitFor("open"));
  Json::Value login = node_.WaitForEvent("login");
  ASSERT_FALSE(login.isNull());
  // The query is sent unchanged; the node decodes it.
  EXPECT_EQ("token=abc%26def&ip=1.2.3.4", login["auth"].asString());
  EXPECT_EQ("abc&def", login["params"]["token"].asString());
  EXPECT_EQ("1.2.3.4", login["params"]["ip"].asString());
  EXPECT_TRUE(client->logged_in());

  EXPECT_EQ(0, client->Send("{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"id\":0}"));
  Json::Value message = node_.WaitForEvent("message");
  EXPECT_EQ("{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"id\":0}", message["text"].asString());

  Json::Value send;
  send["cmd"] = "send";
  send["text"] = "from server";
  // Sent by the node on command, so it takes the full way through the receive, message and event
  // threads.
  node_.Send(send);
  EXPECT_TRUE(recorder.WaitFor("message from server"));

  client->Close(0);
  // The logout is flushed inside Close, so the node can report it although the client is already
  // down.
  EXPECT_FALSE(node_.WaitForEvent("logout").isNull());
  EXPECT_EQ((std::vector<std::string>{"open", "message from server", "close 0"}),
            recorder.events());
  // A second close reports nothing; Send is refused.
  client->Close(0);
  // The second Close finds connected_ false and posts nothing, so the count stays at three.
  EXPECT_EQ(3u, recorder.events().size());
  EXPECT_EQ(KcpClient::kNotReady, client->Send("late"));
}

TEST_F(KcpClientTest, CapitalSchemeIsAccepted) {
  Recorder recorder;
  KcpClient client(10000);
  recorder.Attach(&client);
  client.Connect("KCP://127.0.0.1:" + std::to_string(node_.port()) + "?token=abc");
  EXPECT_TRUE(recorder.WaitFor("open"));
  client.Close(0);
}

TEST_F(KcpClientTest, SendBeforeLoginAnswerIsRefused) {
  // Tells the node not to answer, which holds the client between connected and logged in.
  node_.Command("silent");
  Recorder recorder;
  KcpClient client(10000);
  recorder.Attach(&client);
  client.Connect(Url());
  // Connect sets this before it returns, so no wait is needed.
  EXPECT_TRUE(client.connected());
  EXPECT_EQ(KcpClient::kSessionNotOpen, client.Send("early"));
  client.Close(0);
  // No time to wait: Close has joined the event thread, so the event is either there or lost.
  EXPECT_TRUE(recorder.WaitFor("close 0", 0));
}

// One way for the server to end the link; `command` is what the node is told to do.
struct ServerEndCase {
  const char* name;
  const char* command;
};

class KcpClientServerEndTest : public KcpClientTest,
                               public ::testing::WithParamInterface<ServerEndCase> {};

// Both cases must end in the same close code, and the owner's later Close(0) must not add a second
// report.
TEST_P(KcpClientServerEndTest, ClosesWith415) {
  Recorder recorder;
  auto client = LoggedIn(&recorder);
  node_.Command(GetParam().command);
  EXPECT_TRUE(recorder.WaitFor("close 415"));
  EXPECT_FALSE(client->connected());
  client->Close(0);
  EXPECT_EQ((std::vector<std::string>{"open", "close 415"}), recorder.events());
}

INSTANTIATE_TEST_SUITE_P(Ends, KcpClientServerEndTest,
                         ::testing::Values(ServerEndCase{"Logout", "logout"},
                                           ServerEndCase{"RawLogout", "raw_logout"}),
                         [](const ::testing::TestParamInfo<ServerEndCase>& info) {
                           return std::string(info.param.name);
                         });

// A login that is turned down shows neither open nor fail, just the close.
TEST_F(KcpClientTest, RefusedLoginCloses415) {
  node_.Command("refuse");
  Recorder recorder;
  KcpClient client(10000);
  recorder.Attach(&client);
  client.Connect(Url());
  EXPECT_TRUE(recorder.WaitFor("close 415"));
  client.Close(0);
  EXPECT_EQ((std::vector<std::string>{"close 415"}), recorder.events());
}

TEST_F(KcpClientTest, ForgedLogoutFromAnotherAddressIsIgnored) {
  Recorder recorder;
  auto client = LoggedIn(&recorder);
  // Starts from the latest event of whatever kind; the loop then settles on the last login.
  Json::Value login = node_.events().back();
  for (const Json::Value& e : node_.events()) {
    if (e["event"] == "login") login = e;
  }
  std::string peer = login["peer"].asString();
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(std::stoi(peer.substr(peer.find(':') + 1))));
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Left unbound, so the kernel gives it a port other than the node's.
  int forger = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Exactly the form that IsRawLogout accepts, so the source address is all that can keep it from
  // closing the link.
  const uint8_t kLogout[10] = {0, 0, 0, 0, 'l', 'o', 'g', 'o', 'u', 't'};
  for (int i = 0; i < 3; ++i) {
    ::sendto(forger, kLogout, sizeof(kLogout), 0, reinterpret_cast<sockaddr*>(&target),
             sizeof(target));
  }
  ::close(forger);
  // The link is still up: a message sent after the forgery arrives.
  Json::Value send;
  send["cmd"] = "send";
  send["text"] = "still here";
  node_.Send(send);
  EXPECT_TRUE(recorder.WaitFor("message still here"));
  EXPECT_TRUE(client->connected());
  client->Close(0);
  EXPECT_EQ((std::vector<std::string>{"open", "message still here", "close 0"}),
            recorder.events());
}

// One Connect that must fail, with the code it reports. An empty `skip_callback` leaves all four
// callbacks registered.
struct FailCase {
  const char* name;
  std::string url;  // "$PORT" is replaced by the node's port
  int code;
  const char* skip_callback;  // registered under a wrong name
};

class KcpClientFailTest : public KcpClientTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(KcpClientFailTest, ReportsFailOnly) {
  const FailCase& c = GetParam();
  Recorder recorder;
  KcpClient client(10000);
  // The message callback is left out here, because one case needs it refused rather than removed.
  recorder.Attach(&client, /*with_message=*/false);
  if (std::string(c.skip_callback) != "message") {
    client.RegisterMessage("message", &recorder, [](void*, const std::string&) {});
  } else {
    // The wrong name stores nothing, so Connect finds the message callback missing and reports
    // 404.
    EXPECT_FALSE(client.RegisterMessage("msg", &recorder, [](void*, const std::string&) {}));
  }
  if (std::string(c.skip_callback) == "open") client.UnregisterOpen();
  if (std::string(c.skip_callback) == "fail") client.UnregisterFail();
  if (std::string(c.skip_callback) == "close") client.UnregisterClose();
  std::string url = c.url;
  size_t at = url.find("$PORT");
  // Replaces the five characters of "$PORT". URLs without it are used as they stand.
  if (at != std::string::npos) url.replace(at, 5, std::to_string(node_.port()));
  client.Connect(url);
  if (std::string(c.skip_callback) == "fail") {
    // Nobody to tell: the client stays idle.
    client.Close(0);
    EXPECT_TRUE(recorder.events().empty());
    return;
  }
  EXPECT_TRUE(recorder.WaitFor("fail " + std::to_string(c.code)));
  client.Close(0);
  // No close follows the fail: these Connects end before the client is connected, so InternalClose
  // returns without posting one.
  EXPECT_EQ((std::vector<std::string>{"fail " + std::to_string(c.code)}), recorder.events());
  EXPECT_FALSE(client.connected());
}

// The order of the checks in Connect shapes the table. An empty host, a missing port and port
// 70000 all count as unresolved, 406. The callback rows need a good URL, since the callbacks are
// examined after the address has been found.
INSTANTIATE_TEST_SUITE_P(
    Table, KcpClientFailTest,
    ::testing::Values(FailCase{"EmptyUrl", "", 400, ""},
                      FailCase{"NotKcp", "udp://127.0.0.1:$PORT?token=abc", 405, ""},
                      FailCase{"NoScheme", "127.0.0.1", 405, ""},
                      FailCase{"NoHost", "kcp://:$PORT?token=abc", 406, ""},
                      FailCase{"NoPort", "kcp://127.0.0.1?token=abc", 406, ""},
                      FailCase{"PortTooLarge", "kcp://127.0.0.1:70000?token=abc", 406, ""},
                      FailCase{"NoOpen", "kcp://127.0.0.1:$PORT?token=abc", 401, "open"},
                      FailCase{"NoFail", "kcp://127.0.0.1:$PORT?token=abc", 402, "fail"},
                      FailCase{"NoClose", "kcp://127.0.0.1:$PORT?token=abc", 403, "close"},
                      FailCase{"NoMessage", "kcp://127.0.0.1:$PORT?token=abc", 404, "message"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST(KcpUrlTest, Parse) {
  KcpUrl u = KcpUrl::Parse("kcp://10.0.0.1:9000?token=abc");
  EXPECT_EQ("kcp", u.scheme);
  EXPECT_EQ("10.0.0.1", u.host);
  EXPECT_EQ(9000, u.port);
  EXPECT_EQ("token=abc", u.auth);
  // A ":" inside the query does not move the port.
  u = KcpUrl::Parse("kcp://host:81?ip=::1&token=a:b");
  EXPECT_EQ("host", u.host);
  EXPECT_EQ(81, u.port);
  EXPECT_EQ("ip=::1&token=a:b", u.auth);
  // Port 0 is not usable and is reported as -1, the negative value that Connect rejects.
  u = KcpUrl::Parse("kcp://host:0?x");
  EXPECT_EQ(-1, u.port);
  // Scheme, host and port stay readable; the whole query is replaced.
  EXPECT_EQ("kcp://host:1?<redacted>", KcpUrl::Redacted("kcp://host:1?token=secret"));
}

TEST_F(KcpClientTest, LoginTimeoutWithoutAnswer) {
  node_.Command("silent");
  // Stands still until the test moves it, and is created before the client so that all the
  // client's times come from it.
  rtc::ScopedFakeClock clock;
  Recorder recorder;
  KcpClient client(10000);
  recorder.Attach(&client);
  client.Connect(Url());
  // 200 ms of real time pass here while the fake clock stands still, so no time-out may be
  // reported.
  EXPECT_FALSE(recorder.WaitFor("fail 409", 200));
  // One more than the limit, because the client times out when the silence exceeds it.
  clock.AdvanceTime(10001);
  // The later of the two events, so the fail has been recorded once this one is seen.
  EXPECT_TRUE(recorder.WaitFor("close 409"));
  client.Close(0);
  // The fail comes first, then the close with the same code, each once.
  EXPECT_EQ((std::vector<std::string>{"fail 409", "close 409"}), recorder.events());
}

TEST_F(KcpClientTest, SilenceAfterLoginCloses416) {
  rtc::ScopedFakeClock clock;
  Recorder recorder;
  auto client = LoggedIn(&recorder, 10000);
  // The node goes quiet after it has answered the login, so the silence falls in the logged-in
  // branch: a close with 416 and no fail.
  node_.Command("silent");
  clock.AdvanceTime(10001);
  EXPECT_TRUE(recorder.WaitFor("close 416"));
  client->Close(0);
  EXPECT_EQ((std::vector<std::string>{"open", "close 416"}), recorder.events());
}

TEST_F(KcpClientTest, LoginLeavesUnderAFrozenClock) {
  // The first update flushes whatever is queued, and a frozen clock brings no
  // second one: a login queued after the update thread started could miss it.
  rtc::ScopedFakeClock clock;
  // The order at stake is a race between threads, so one good round proves little.
  constexpr int kConnects = 30;
  for (int i = 0; i < kConnects; ++i) {
    // Names the round in the message of a failed check.
    SCOPED_TRACE(i);
    Recorder recorder;
    KcpClient client(10000);
    recorder.Attach(&client);
    client.Connect(Url());
    ASSERT_TRUE(recorder.WaitFor("open"));
    client.Close(0);
  }
}

TEST_F(KcpClientTest, TimeoutCountsAcrossTheWrapOfThe32BitClock) {
  node_.Command("silent");
  rtc::ScopedFakeClock clock;
  // 500 ms before the millisecond clock wraps at 32 bits.
  clock.SetTime((int64_t{1} << 32) * rtc::kNumNanosecsPerMillisec -
                500 * rtc::kNumNanosecsPerMillisec);
  // The client starts at 2^32 - 500 = 4294966796 on its 32-bit clock. After 1000 ms the clock
  // reads 500, and the difference taken as a signed number is still 1000.
  Recorder recorder;
  KcpClient client(10000);
  recorder.Attach(&client);
  client.Connect(Url());
  clock.AdvanceTime(1000);  // wrapped, 1 s of silence
  EXPECT_FALSE(recorder.WaitFor("fail 409", 200));
  // Together 10001 ms since the connect, just over the limit, although the clock reads 9501.
  clock.AdvanceTime(9001);
  EXPECT_TRUE(recorder.WaitFor("fail 409"));
  client.Close(0);
  EXPECT_EQ((std::vector<std::string>{"fail 409", "close 409"}), recorder.events());
}

TEST_F(KcpClientTest, SecondConnectFailsWithoutTearingDownTheLink) {
  Recorder recorder;
  auto client = LoggedIn(&recorder);
  // The same good URL passes every earlier check, so the refusal comes from the link that is
  // already up.
  client->Connect(Url());
  EXPECT_TRUE(recorder.WaitFor("fail 407"));
  EXPECT_TRUE(client->connected());
  // Shows that the session still works in the outgoing direction, which connected() alone would
  // not.
  EXPECT_EQ(0, client->Send("still up"));
  EXPECT_EQ("still up", node_.WaitForEvent("message")["text"].asString());
  client->Close(0);
  EXPECT_EQ((std::vector<std::string>{"open", "fail 407", "close 0"}), recorder.events());
}

TEST_F(KcpClientTest, ServerTextCloseIsAMessageLikeAnyOther) {
  Recorder recorder;
  auto client = LoggedIn(&recorder);
  // "close" is no control word, unlike "logout". The second text proves that the link outlived the
  // first.
  for (const char* text : {"close", "after close"}) {
    Json::Value send;
    send["cmd"] = "send";
    send["text"] = text;
    node_.Send(send);
  }
  EXPECT_TRUE(recorder.WaitFor("message after close"));
  client->Close(0);
  EXPECT_EQ((std::vector<std::string>{"open", "message close", "message after close", "close 0"}),
            recorder.events());
}

TEST_F(KcpClientTest, DestroyingAConnectedClientClosesIt) {
  Recorder recorder;
  auto client = LoggedIn(&recorder);
  // The destructor calls Close(0), which runs the queued events to the end, so the last check
  // needs no wait.
  client.reset();
  EXPECT_FALSE(node_.WaitForEvent("logout").isNull());
  EXPECT_EQ("close 0", recorder.events().back());
}

TEST_F(KcpClientTest, DestroyingAnUnconnectedClientIsSafe) {
  Recorder recorder;
  auto client = std::make_unique<KcpClient>(10000);
  recorder.Attach(client.get());
  // An empty URL starts the event thread and nothing else. The destructor must still drain and
  // join it, which is why the fail is recorded before reset returns.
  client->Connect("");
  client.reset();
  EXPECT_EQ((std::vector<std::string>{"fail 400"}), recorder.events());
}

TEST_F(KcpClientTest, SocketPastTheSelectLimitStillReceives) {
  // A busy process: every descriptor below the select() limit is taken.
  constexpr int kFirstFree = FD_SETSIZE + 8;
  rlimit limit{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &limit));
  const rlimit saved = limit;
  // The 64 extra descriptors leave room for the client's socket and whatever else the process
  // opens. If the hard limit is too low the test cannot run and is skipped.
  if (limit.rlim_cur < static_cast<rlim_t>(kFirstFree + 64)) {
    if (limit.rlim_max < static_cast<rlim_t>(kFirstFree + 64))
      GTEST_SKIP() << "the descriptor limit stays below " << kFirstFree + 64;
    // Only the soft limit is raised; the saved value is put back at the end.
    limit.rlim_cur = kFirstFree + 64;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &limit));
  }
  std::vector<int> fillers;
  // open() returns the lowest free number. Once it reaches kFirstFree - 1, every number below is
  // taken and the next socket lands past FD_SETSIZE.
  for (int fd = -1; fd < kFirstFree - 1;) {
    fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
  }
  {
    // An inner scope, so the client is gone before the fillers are closed and the limit is
    // lowered.
    Recorder recorder;
    auto client = LoggedIn(&recorder);
    // Checks the setup: with a lower number the test would pass without showing anything.
    EXPECT_GE(client->session_for_testing()->socket(), FD_SETSIZE);
    Json::Value send;
    send["cmd"] = "send";
    send["text"] = "past the limit";
    node_.Send(send);
    EXPECT_TRUE(recorder.WaitFor("message past the limit"));
    client->Close(0);
    EXPECT_EQ((std::vector<std::string>{"open", "message past the limit", "close 0"}),
              recorder.events());
  }
  for (int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

// Datagrams the server side could send that must not harm the client.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    // High digit first: 0xA7 becomes "a7".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Index 7, then one header for `conv` with `cmd` and `len`, then `body`.
std::vector<uint8_t> Segment(uint32_t conv, uint16_t cmd, uint32_t len, size_t body) {
  // `len` is what the header claims and `body` what is really there, as zero bytes. The two are
  // separate so that a case can make them disagree.
  std::vector<uint8_t> d(4 + kKcpHeaderSize + body, 0);
  KcpPutU32(d.data(), 7);
  KcpHeader h;
  h.conv = conv;
  h.cmd = cmd;
  h.wnd = 2048;
  h.sn = 100;
  h.len = len;
  KcpEncodeHeader(h, d.data() + 4);
  return d;
}

// A datagram to be rejected. It is built from the conversation number, which is known only after
// the login.
struct BadDatagramCase {
  const char* name;
  std::function<std::vector<uint8_t>(uint32_t conv)> make;
};

class KcpClientBadDatagramTest : public KcpClientTest,
                                 public ::testing::WithParamInterface<BadDatagramCase> {};

TEST_P(KcpClientBadDatagramTest, DroppedCountedAndLinkKeepsWorking) {
  Recorder recorder;
  auto client = LoggedIn(&recorder);
  uint32_t conv = 0;
  for (const Json::Value& e : node_.events()) {
    if (e["event"] == "login") conv = e["conv"].asUInt();
  }
  // Taken after the login, so the check below counts this case's datagram alone.
  uint32_t before = client->dropped_datagrams();
  Json::Value raw;
  raw["cmd"] = "raw";
  raw["hex"] = Hex(GetParam().make(conv));
  node_.Send(raw);
  Json::Value send;
  send["cmd"] = "send";
  send["text"] = "after";
  node_.Send(send);
  // The node is told to send this after the bad datagram, so its arrival shows that the link still
  // delivers.
  EXPECT_TRUE(recorder.WaitFor("message after"));
  // Exactly one more: the datagram must be neither taken silently nor counted twice.
  EXPECT_EQ(before + 1, client->dropped_datagrams());
  EXPECT_TRUE(client->connected());
  client->Close(0);
  EXPECT_EQ((std::vector<std::string>{"open", "message after", "close 0"}), recorder.events());
}

using Bytes = std::vector<uint8_t>;

// The cases go from too short for a header, through a wrong conversation or command, to lengths
// that do not fit. Flipping the top bit gives a conversation the client cannot have drawn.
// PushPastEnd claims 500 bytes and carries 10; 0xFFFFFFF0 is -16 when read as a signed number. The
// ten-byte case has the size of a raw logout but other text.
INSTANTIATE_TEST_SUITE_P(
    Table, KcpClientBadDatagramTest,
    ::testing::Values(
        BadDatagramCase{"Empty", [](uint32_t) { return Bytes(); }},
        BadDatagramCase{"ThreeBytes", [](uint32_t) { return Bytes{1, 2, 3}; }},
        BadDatagramCase{"IndexOnly", [](uint32_t) { return Bytes{5, 0, 0, 0}; }},
        BadDatagramCase{"TenBytesNotLogout",
                        [](uint32_t) { return Bytes{0, 0, 0, 0, 'l', 'o', 'g', 'i', 'n', '!'}; }},
        BadDatagramCase{"ShortHeader", [](uint32_t) { return Bytes(4 + 25, 0); }},
        BadDatagramCase{"OtherConv",
                        [](uint32_t conv) { return Segment(conv ^ 0x80000000u, kKcpCmdWindowTell, 0, 0); }},
        BadDatagramCase{"UnknownCommand",
                        [](uint32_t conv) { return Segment(conv, 1, 0, 0); }},
        BadDatagramCase{"PushPastEnd",
                        [](uint32_t conv) { return Segment(conv, kKcpCmdPush, 500, 10); }},
        BadDatagramCase{"PushNegativeLength",
                        [](uint32_t conv) { return Segment(conv, kKcpCmdPush, 0xFFFFFFF0u, 10); }},
        BadDatagramCase{"LossAskWithoutCount",
                        [](uint32_t conv) { return Segment(conv, kKcpCmdLossAsk, 0, 2); }},
        BadDatagramCase{"LossTellWithoutRate",
                        [](uint32_t conv) { return Segment(conv, kKcpCmdLossTell, 0, 1); }}),
    [](const ::testing::TestParamInfo<BadDatagramCase>& info) {
      return std::string(info.param.name);
    });

struct ReleaseCase {
  const char* name;
  bool reconnect;  // else the client is destroyed
};

// Not based on KcpClientTest: the server here is a bare socket that never answers.
class KcpClientReleaseTest : public ::testing::TestWithParam<ReleaseCase> {};

// A UDP socket on loopback; its address goes to `at`.
int LoopbackSocket(sockaddr_in* at) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  *at = sockaddr_in{};
  // The port stays 0, so bind picks a free one and getsockname reads it back. A result of -1 means
  // that the socket could not be set up.
  at->sin_family = AF_INET;
  at->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(*at);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(at), sizeof(*at)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(at), &len) != 0) {
    return -1;
  }
  return fd;
}

// The datagrams (at most `most`) that reach `fd` within `wait_ms`, with
// their source ports.
std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Collect(int fd, int wait_ms,
                                                                size_t most = 1000) {
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> got;
  // One deadline for the whole call, with the time left worked out anew in each round, so a steady
  // stream of datagrams cannot prolong it. It uses the real clock.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (got.size() < most) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
    uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t from_len = sizeof(from);
    ssize_t n = ::recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                           &from_len);
    if (n < 0) break;
    got.emplace_back(ntohs(from.sin_port), std::vector<uint8_t>(buffer, buffer + n));
  }
  return got;
}

// A datagram can reach the session while the link closes (the receive thread
// was past its last look at the state). The ack it calls for must never go
// out through whichever socket of the process takes the descriptor's number
// once the client has closed it.
TEST_P(KcpClientReleaseTest, SessionWritesNothingAfterItsSocketIsClosed) {
  sockaddr_in server_at{};
  int server = LoopbackSocket(&server_at);
  ASSERT_GE(server, 0);
  const std::string url =
      "kcp://127.0.0.1:" + std::to_string(ntohs(server_at.sin_port)) + "?token=abc";
  Recorder recorder;
  auto client = std::make_unique<KcpClient>(10000);
  recorder.Attach(client.get());
  client->Connect(url);
  // The login shows that the first update ran; it names the conversation.
  auto login = Collect(server, kWaitMs, 1);
  ASSERT_FALSE(login.empty());
  // Four index bytes come before the header, which starts with the conversation number, so eight
  // bytes are needed to read it.
  ASSERT_GE(login[0].second.size(), 8u);
  const uint32_t conv = KcpGetU32(login[0].second.data() + 4);
  // A reference of the test's own, which keeps the session alive after the client has dropped it.
  std::shared_ptr<KcpSession> session = client->session_for_testing();
  ASSERT_TRUE(session);
  // Read now, because after the release the number may belong to another socket.
  const int number = session->socket();
  if (GetParam().reconnect) {
    // Close only shuts the socket down. The descriptor itself is closed by the Connect that
    // follows, when it releases the old link.
    client->Close(0);
    client->Connect(url);
    // The old session is still held here, so a new one cannot have the same address.
    EXPECT_NE(session, client->session_for_testing());
  } else {
    client.reset();
  }
  // F_GETFD fails on a number that is not open, so -1 proves that the client has given it back.
  ASSERT_EQ(-1, ::fcntl(number, F_GETFD)) << "the client closed its socket";
  Collect(server, 50);  // logouts, and a new login

  // Another socket of the process now holds the number (the lowest free one,
  // or moved there).
  sockaddr_in other_at{};
  int other = LoopbackSocket(&other_at);
  ASSERT_GE(other, 0);
  if (other != number) {
    // dup2 puts the socket on the wanted number, and the copy keeps the same bound port.
    ASSERT_EQ(number, ::dup2(other, number));
    ::close(other);
  }

  // A well-formed push with one byte of data, for the session's own conversation, so it is not
  // dropped as malformed.
  std::vector<uint8_t> push = Segment(conv, kKcpCmdPush, 1, 1);
  session->Input(push.data(), push.size());
  session->Flush();
  session.reset();
  for (const auto& datagram : Collect(server, 200)) {
    // Told apart by source port: the reconnected client may still send from its own socket, but
    // nothing may come from the port of the socket that took over the number.
    EXPECT_NE(ntohs(other_at.sin_port), datagram.first)
        << datagram.second.size() << " bytes went out through a foreign socket";
  }
  ::close(number);
  ::close(server);
  // In the destroyed case the pointer is already null.
  if (client) client->Close(0);
}

INSTANTIATE_TEST_SUITE_P(Table, KcpClientReleaseTest,
                         ::testing::Values(ReleaseCase{"Destroyed", false},
                                           ReleaseCase{"Reconnected", true}),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) {
                           return std::string(info.param.name);
                         });

// Keeps every log line, whatever its severity.
class CapturingSink : public rtc::LogSink {
 public:
  // Lines arrive from the client's threads as well as the test's, hence the lock.
  void OnLogMessage(const std::string& message) override {
    std::lock_guard<std::mutex> lock(mu_);
    text_ += message;
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mu_);
    return text_;
  }

 private:
  std::mutex mu_;
  std::string text_;
};

TEST_F(KcpClientTest, TokenNeverReachesTheLog) {
  CapturingSink sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_VERBOSE);
  {
    // The client is gone before the sink is removed, so the lines written while it closes are
    // captured too.
    Recorder recorder;
    KcpClient client(10000);
    recorder.Attach(&client);
    client.Connect(Url("token=S3CR3T-T0KEN&ip=1.2.3.4"));
    EXPECT_TRUE(recorder.WaitFor("open"));
    client.Close(0);
  }
  rtc::LogMessage::RemoveLogToStream(&sink);
  // Shows that the sink did record the connect; with an empty log the next check would pass for
  // nothing.
  EXPECT_NE(std::string::npos, sink.text().find("connect url: "));
  EXPECT_EQ(std::string::npos, sink.text().find("S3CR3T-T0KEN"));
}

}  // namespace
}  // namespace zelk
