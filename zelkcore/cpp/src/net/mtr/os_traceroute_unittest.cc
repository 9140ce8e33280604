/*
 * Runs OsTraceroute against a small routed network built by RouteLab and checks the answers that
 * come back. The parameterised tests cover IPv4 and IPv6, with both the ping socket and the raw
 * socket that Create falls back to. SetUp builds the lab first, and each such test then opens,
 * uses and drops its socket inside RunInHost. Two plain tests cover Create returning null: one
 * with both socket kinds refused, one with an empty target.
 */
#include "net/mtr/os_traceroute.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "net/mtr/route_lab.h"

namespace zelk {
namespace {

constexpr int kWaitStepMs = 100;
// Together with the step above this bounds the waiting in one loop to about 3 seconds (30 x 100
// ms).
constexpr int kMaxWaitSteps = 30;

// The family, and which socket the host lets the process open.
struct SocketCase {
  IpFamily family;
  OsTraceroute::Kind kind;  // raw: the host refuses ping sockets
};

// Gives each case a readable suffix such as IPv4Ping or IPv6Raw. gtest requires these to be unique
// and free of punctuation.
std::string CaseName(const ::testing::TestParamInfo<SocketCase>& info) {
  return std::string(info.param.family == IpFamily::kV4 ? "IPv4" : "IPv6") +
         (info.param.kind == OsTraceroute::Kind::kPing ? "Ping" : "Raw");
}

class OsTracerouteTest : public ::testing::TestWithParam<SocketCase> {
 protected:
  void SetUp() override {
    std::string error;
    RouteLab::BuildResult built = lab_.Build(1, &error);
    if (built == RouteLab::BuildResult::kUnavailable)
      GTEST_SKIP() << "route probes need network namespaces: " << error;
    ASSERT_EQ(RouteLab::BuildResult::kReady, built) << error;
    // With ping sockets refused, OpenSocket's first attempt fails and it goes on to the raw
    // socket, which is how the raw cases get their kind.
    if (GetParam().kind == OsTraceroute::Kind::kRaw) {
      ASSERT_TRUE(lab_.RefusePingSockets());
    }
  }
  IpFamily family() const { return GetParam().family; }

  // Opens the socket for `target` and checks that it is of the case's kind.
  std::shared_ptr<OsTraceroute> Open(const std::string& target) {
    std::shared_ptr<OsTraceroute> socket = OsTraceroute::Create(target, 64);
    // EXPECT rather than ASSERT, because a fatal assertion can't return from a function with a
    // result; callers check the pointer themselves.
    EXPECT_TRUE(socket);
    if (socket) {
      EXPECT_EQ(GetParam().kind, socket->kind());
    }
    return socket;
  }

  // Collects answers by sequence until `count` arrived or time runs out.
  static std::map<uint16_t, TracerouteAnswer> Collect(OsTraceroute* socket,
                                                      size_t count) {
    // Keyed by sequence, so a repeated answer replaces the earlier one and does not count towards
    // `count`.
    std::map<uint16_t, TracerouteAnswer> answers;
    for (int step = 0; step < kMaxWaitSteps && answers.size() < count;
         ++step) {
      if (!socket->Wait(kWaitStepMs))
        continue;
      // One wake-up may cover several messages, and an ignored one must not end the drain.
      // Anything left after 16 reads makes the next Wait return at once.
      for (int i = 0; i < 16; ++i) {
        TracerouteAnswer answer;
        OsTraceroute::ReceiveResult result = socket->Receive(&answer);
        if (result == OsTraceroute::ReceiveResult::kNothing)
          break;
        if (result == OsTraceroute::ReceiveResult::kAnswer)
          answers[answer.sequence] = answer;
      }
    }
    return answers;
  }

  RouteLab lab_;
};

TEST_P(OsTracerouteTest, RouterErrorAndEchoReplyComeBack) {
  const std::string target = lab_.DestinationAddress(family());
  const std::string router = lab_.NodeAddress(1, family());
  // A fatal assertion inside the lambda leaves only the lambda, not the test body.
  ASSERT_TRUE(lab_.RunInHost([&] {
    std::shared_ptr<OsTraceroute> socket = Open(target);
    ASSERT_TRUE(socket);
    EXPECT_EQ(family(), socket->family());
    EXPECT_EQ(target, socket->target_address());
    EXPECT_NE(0, socket->identifier());
    ASSERT_TRUE(socket->SendProbe(1, 7));   // dies at the router
    ASSERT_TRUE(socket->SendProbe(64, 8));  // reaches the destination
    std::map<uint16_t, TracerouteAnswer> answers = Collect(socket.get(), 2);
    ASSERT_EQ(1u, answers.count(7));
    ASSERT_EQ(1u, answers.count(8));
    EXPECT_EQ(router, answers[7].host);
    EXPECT_FALSE(answers[7].from_destination);
    EXPECT_EQ(target, answers[8].host);
    EXPECT_TRUE(answers[8].from_destination);
    // Age 0 is also what a missing or implausible kernel stamp yields, so it has to be accepted.
    EXPECT_GE(answers[8].age_ms, 0);
    EXPECT_LT(answers[8].age_ms, 10000);
  }));
}

TEST_P(OsTracerouteTest, PendingErrorDoesNotFailTheNextSend) {
  const std::string target = lab_.DestinationAddress(family());
  ASSERT_TRUE(lab_.RunInHost([&] {
    std::shared_ptr<OsTraceroute> socket = Open(target);
    ASSERT_TRUE(socket);
    ASSERT_TRUE(socket->SendProbe(1, 1));
    // Let the router's Time Exceeded arrive and stay unread.
    bool pending = false;
    // Only waits and never calls Receive, since reading would take the error off the socket before
    // the next send meets it.
    for (int step = 0; step < kMaxWaitSteps && !pending; ++step)
      pending = socket->Wait(kWaitStepMs);
    ASSERT_TRUE(pending);
    // On a ping socket the first sendto can fail with the error left by probe 1; SendProbe then
    // tries once more, and that attempt carries sequence 2.
    EXPECT_TRUE(socket->SendProbe(64, 2));
    // Both must arrive: the retry consumes only the pending errno, while the details of probe 1
    // stay queued for Receive.
    std::map<uint16_t, TracerouteAnswer> answers = Collect(socket.get(), 2);
    EXPECT_EQ(1u, answers.count(1));
    EXPECT_EQ(1u, answers.count(2));
  }));
}

TEST_P(OsTracerouteTest, ShutdownEndsAWait) {
  const std::string target = lab_.DestinationAddress(family());
  ASSERT_TRUE(lab_.RunInHost([&] {
    std::shared_ptr<OsTraceroute> socket = Open(target);
    ASSERT_TRUE(socket);
    socket->Shutdown();
    // The result is left unchecked; what counts is that Receive then finds nothing, whether
    // recvmsg returns 0 or would block.
    socket->Wait(kWaitStepMs);
    TracerouteAnswer answer;
    EXPECT_EQ(OsTraceroute::ReceiveResult::kNothing, socket->Receive(&answer));
  }));
}

INSTANTIATE_TEST_SUITE_P(
    Sockets,
    OsTracerouteTest,
    ::testing::Values(SocketCase{IpFamily::kV4, OsTraceroute::Kind::kPing},
                      SocketCase{IpFamily::kV6, OsTraceroute::Kind::kPing},
                      SocketCase{IpFamily::kV4, OsTraceroute::Kind::kRaw},
                      SocketCase{IpFamily::kV6, OsTraceroute::Kind::kRaw}),
    CaseName);

TEST(OsTracerouteUnavailableTest, NoIcmpSocketAtAllSaysWhy) {
  RouteLab lab;
  std::string error;
  RouteLab::BuildResult built = lab.Build(0, &error);
  if (built == RouteLab::BuildResult::kUnavailable)
    GTEST_SKIP() << "route probes need network namespaces: " << error;
  ASSERT_EQ(RouteLab::BuildResult::kReady, built) << error;
  ASSERT_TRUE(lab.RefusePingSockets());
  for (IpFamily family : {IpFamily::kV4, IpFamily::kV6}) {
    ASSERT_TRUE(lab.RunInHost([&] {
      // Both refusals are needed: with the capability still held, OpenSocket would fall back to a
      // raw socket and Create would succeed.
      ASSERT_TRUE(RouteLab::DropRawSocketCapability());
      std::string why;
      EXPECT_EQ(nullptr,
                OsTraceroute::Create(lab.DestinationAddress(family), 64, &why));
      // A low bound above the high one admits no group. PingGroupRange joins the two fields with a
      // single space, whatever separates them in the proc file.
      EXPECT_NE(std::string::npos, why.find("ping_group_range \"1 0\""))
          << why;
      EXPECT_NE(std::string::npos, why.find("CAP_NET_RAW")) << why;
    }));
  }
}

// Needs no lab, as Create returns before resolving a name or opening a socket.
TEST(OsTracerouteCreateTest, EmptyTargetIsRefused) {
  EXPECT_EQ(nullptr, OsTraceroute::Create("", 64));
}

}  // namespace
}  // namespace zelk
