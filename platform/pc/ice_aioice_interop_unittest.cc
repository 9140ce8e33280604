// Our ICE transport, controlling, against an independent agent (aioice,
// run by platform/pc/test/aioice_agent.py) whose candidates reach us only
// after its checks have. Real time: the agent runs its own clock; every
// wait is bounded.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "p2p/base/p2p_transport_channel.h"
#include "pc/test/aiortc_peer_process.h"
#include "rtc_base/thread.h"

namespace cricket {
namespace {

// "foundation component transport priority host port typ type ...", the
// value of an SDP candidate line; a candidate with no address if not.
Candidate FromSdpValue(const std::string& sdp) {
  std::istringstream in(sdp);
  std::string foundation, transport, host, typ, type;
  int component = 0, port = 0;
  uint32_t priority = 0;
  in >> foundation >> component >> transport >> priority >> host >> port >> typ >> type;
  if (!in || typ != "typ") return Candidate();
  for (char& ch : transport) ch = static_cast<char>(tolower(ch));
  return Candidate(component, transport, rtc::SocketAddress(host, port), priority, "", "", type,
                   0, foundation);
}

std::string ToSdpValue(const Candidate& c) {
  return c.foundation() + " " + std::to_string(c.component()) + " " + c.protocol() + " " +
         std::to_string(c.priority()) + " " + c.address().ipaddr().ToString() + " " +
         std::to_string(c.address().port()) + " typ " + c.type();
}

// What our side reports, on the network thread.
class Observed : public sigslot::has_slots<> {
 public:
  void OnPing(P2PTransportChannel*, const Connection* c, const std::string&, bool use_candidate,
              uint32_t) {
    if (use_candidate) nominated_ids.insert(c->id());
  }
  void OnRead(P2PTransportChannel*, const char*, size_t, int64_t) { ++packets; }

  std::set<uint32_t> nominated_ids;
  int packets = 0;
};

class IceAioiceInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = rtc::Thread::CreateWithSocketServer();
    net_->Start();
  }
  void TearDown() override {
    agent_.Stop();
    OnNet([this] { ours_.reset(); });
    net_->Stop();
  }
  void OnNet(std::function<void()> f) { net_->Invoke<void>(RTC_FROM_HERE, f); }
  bool Get(std::function<bool()> f) { return net_->Invoke<bool>(RTC_FROM_HERE, f); }

  webrtc::test::AiortcPeerProcess agent_;
  std::unique_ptr<rtc::Thread> net_;
  Observed observed_;
  std::unique_ptr<P2PTransportChannel> ours_;
};

TEST_F(IceAioiceInteropTest, AgentSignallingAfterItsChecksEndsOnOneNominatedPair) {
  auto& agent = agent_;
  auto& ours = ours_;
  auto& observed = observed_;
  ASSERT_TRUE(agent.Start("platform/pc/test/aioice_agent.py"));
  auto has_ice = [](const Json::Value& m) { return m.isMember("ice"); };
  ASSERT_TRUE(agent.WaitUntil([&] { return agent.Find(has_ice) != nullptr; }));
  const Json::Value theirs = (*agent.Find(has_ice))["ice"];

  Json::Value mine;
  OnNet([&] {
    NetworkAllowList allow;
    allow.entries.push_back("127.0.0.1");
    allow.disable_tcp = true;  // the agent speaks UDP only
    ours = std::make_unique<P2PTransportChannel>("interop", 1, net_.get(),
                                                 net_->socketserver(), allow);
    ours->SetIceRole(ICEROLE_CONTROLLING);
    ours->SetIceParameters(CreateRandomIceParameters());
    ours->SignalPingSent.connect(&observed, &Observed::OnPing);
    ours->SignalReadPacket.connect(&observed, &Observed::OnRead);
    ours->MaybeStartGathering();
    ours->SetRemoteIceParameters(
        IceParameters(theirs["ufrag"].asString(), theirs["pwd"].asString()));
    mine["ufrag"] = ours->local_ice_parameters().ufrag;
    mine["pwd"] = ours->local_ice_parameters().pwd;
    for (const Candidate& c : ours->local_candidates()) mine["candidates"].append(ToSdpValue(c));
  });
  Json::Value message;
  message["ice"] = mine;
  ASSERT_TRUE(agent.Send(message));

  // Its checks arrive first: we learn it as peer-reflexive ...
  ASSERT_TRUE(agent.WaitUntil([&] { return Get([&] { return !ours->connections().empty(); }); }));
  // ... and only then hear of its candidates.
  OnNet([&] {
    for (const Json::Value& sdp : theirs["candidates"]) {
      Candidate c = FromSdpValue(sdp.asString());
      if (!c.address().IsNil()) ours->AddRemoteCandidate(c);
    }
  });
  ASSERT_TRUE(agent.WaitUntil([&] {
    return agent.Find("event", "connected") != nullptr &&
           Get([&] {
             return ours->GetIceTransportState() == webrtc::IceTransportState::kCompleted;
           });
  })) << "agent connected: " << (agent.Find("event", "connected") != nullptr);

  OnNet([&] { EXPECT_EQ(2, ours->SendPacket("\x80z", 2)); });
  ASSERT_TRUE(agent.WaitUntil([&] { return Get([&] { return observed.packets > 0; }); }));
  Json::Value ask;
  ask["report"] = true;
  ASSERT_TRUE(agent.Send(ask));
  ASSERT_TRUE(agent.WaitUntil([&] { return agent.Find("event", "report") != nullptr; }));
  const Json::Value report = *agent.Find("event", "report");
  EXPECT_EQ(1, report["nominated_pairs"].asInt());
  OnNet([&] {
    const Connection* sel = ours->selected_connection();
    ASSERT_TRUE(sel);
    EXPECT_EQ(report["local"].asString(), sel->remote_candidate().address().ToString());
    EXPECT_EQ(report["remote"].asString(), sel->local_candidate().address().ToString());
    // The pair learnt from its checks became the pair of its candidate.
    EXPECT_EQ("host", sel->remote_candidate().type());
    EXPECT_EQ(std::set<uint32_t>{sel->id()}, observed.nominated_ids);
  });
}

}  // namespace
}  // namespace cricket
