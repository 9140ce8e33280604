#ifndef PC_TEST_AIORTC_PEER_PROCESS_H_
#define PC_TEST_AIORTC_PEER_PROCESS_H_

#include <json/json.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/jsep.h"
#include "api/peer_connection_interface.h"
#include "support/child_process.h"

namespace webrtc {
namespace test {

// An independent peer (a python3-aiortc script of the tests, see
// platform/pc/test/aiortc_common.py) run as a child and spoken to in JSON lines, with
// the offer/answer exchange against one of our peer connections. Real time; every wait
// is bounded. One thread.
//
//   AiortcPeerProcess peer;
//   ASSERT_TRUE(peer.Start("platform/pc/test/aiortc_peer.py", {"answer"}));
//   ASSERT_TRUE(peer.OfferAndAcceptAnswer(pc.get()));
//   ASSERT_TRUE(peer.WaitUntil([&] { return peer.Find("event", "open") != nullptr; }));
class AiortcPeerProcess {
 public:
  // Keeps `factory` on loopback, where the aiortc peers gather their candidates, and
  // makes a Unified Plan peer connection on it; null on failure.
  static rtc::scoped_refptr<PeerConnectionInterface> CreateLoopbackPeerConnection(
      PeerConnectionFactoryInterface* factory, PeerConnectionObserver* observer);

  static constexpr int kWaitMs = 20000;
  // For one step of our own peer connection (create, set).
  static constexpr int kStepMs = 5000;

  AiortcPeerProcess() = default;
  ~AiortcPeerProcess() { Stop(); }
  AiortcPeerProcess(const AiortcPeerProcess&) = delete;
  AiortcPeerProcess& operator=(const AiortcPeerProcess&) = delete;

  // Runs `script` (a path in the source tree) with `args`.
  ::testing::AssertionResult Start(const std::string& script,
                                   const std::vector<std::string>& args = {});
  // Closes the peer's stdin (its cue to close) and reaps it; harder if it lingers.
  void Stop() { child_.Stop(); }

  bool Send(const Json::Value& message);
  bool SendDescription(const std::string& type, const std::string& sdp);

  // Takes in what the peer prints until `cond` holds or `timeout_ms` pass; true when it
  // held. Lines that are no JSON object are dropped.
  bool WaitUntil(const std::function<bool()>& cond, int timeout_ms = kWaitMs);

  // Every message the peer printed so far, in order.
  const std::vector<Json::Value>& messages() const { return messages_; }
  // The first (or last) message that matches; null when none came yet.
  const Json::Value* Find(const std::function<bool(const Json::Value&)>& match) const;
  const Json::Value* Find(const std::string& key, const std::string& value) const;
  const Json::Value* FindLast(const std::string& key, const std::string& value) const;

  // We offer, they answer: creates our offer, hands its text to `edit` (which may check
  // or change it), sets it, sends it and sets their answer. With `with_candidates` the
  // description goes as set, with the candidates gathered by then.
  ::testing::AssertionResult OfferAndAcceptAnswer(
      PeerConnectionInterface* pc, const std::function<void(std::string*)>& edit = nullptr,
      bool with_candidates = false);
  // They offer, we answer: waits for their offer, sets it, creates and sets our answer,
  // hands its text to `check` and sends it.
  ::testing::AssertionResult AcceptOfferAndAnswer(
      PeerConnectionInterface* pc, const std::function<void(const std::string&)>& check = nullptr);

 private:
  void Record(const std::string& line);
  ::testing::AssertionResult Create(PeerConnectionInterface* pc, SdpType type,
                                    std::unique_ptr<SessionDescriptionInterface>* out);
  ::testing::AssertionResult Set(PeerConnectionInterface* pc, bool local,
                                 std::unique_ptr<SessionDescriptionInterface> description);
  ::testing::AssertionResult WaitForDescription(const std::string& type, SdpType sdp_type,
                                                std::unique_ptr<SessionDescriptionInterface>* out);
  // What the peer last reported as an error, for failure messages.
  std::string PeerSaid() const;

  zelk::test::ChildProcess child_;
  std::vector<Json::Value> messages_;
  bool output_ended_ = false;
};

}  // namespace test
}  // namespace webrtc

#endif  // PC_TEST_AIORTC_PEER_PROCESS_H_
