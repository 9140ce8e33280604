#ifndef PC_PEER_CONNECTION_TEST_UTIL_H_
#define PC_PEER_CONNECTION_TEST_UTIL_H_

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "api/peer_connection_interface.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace test {

// Keeps what CreateOffer / CreateAnswer gave.
class CreateObserver : public CreateSessionDescriptionObserver {
 public:
  void OnSuccess(SessionDescriptionInterface* desc) override {
    std::lock_guard<std::mutex> lock(mu_);
    desc_.reset(desc);
    done_ = true;
  }
  void OnFailure(RTCError error) override {
    std::lock_guard<std::mutex> lock(mu_);
    error_ = error;
    done_ = true;
  }
  bool done() {
    std::lock_guard<std::mutex> lock(mu_);
    return done_;
  }
  std::unique_ptr<SessionDescriptionInterface> TakeDescription() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::move(desc_);
  }
  RTCError error() {
    std::lock_guard<std::mutex> lock(mu_);
    return error_;
  }

 private:
  std::mutex mu_;
  bool done_ = false;
  std::unique_ptr<SessionDescriptionInterface> desc_;
  RTCError error_;
};

class SetObserver : public SetSessionDescriptionObserver {
 public:
  void OnSuccess() override {
    std::lock_guard<std::mutex> lock(mu_);
    done_ = true;
  }
  void OnFailure(RTCError error) override {
    std::lock_guard<std::mutex> lock(mu_);
    error_ = error;
    done_ = true;
  }
  bool done() {
    std::lock_guard<std::mutex> lock(mu_);
    return done_;
  }
  RTCError error() {
    std::lock_guard<std::mutex> lock(mu_);
    return error_;
  }

 private:
  std::mutex mu_;
  bool done_ = false;
  RTCError error_;
};

// Records the connection's callbacks for the test thread.
class RecordingObserver : public PeerConnectionObserver {
 public:
  void OnSignalingChange(PeerConnectionInterface::SignalingState s) override {
    std::lock_guard<std::mutex> lock(mu);
    signaling.push_back(s);
  }
  void OnDataChannel(rtc::scoped_refptr<DataChannelInterface> ch) override {
    std::lock_guard<std::mutex> lock(mu);
    channels.push_back(ch);
  }
  void OnIceConnectionChange(PeerConnectionInterface::IceConnectionState s) override {
    std::lock_guard<std::mutex> lock(mu);
    legacy_ice.push_back(s);
  }
  void OnStandardizedIceConnectionChange(PeerConnectionInterface::IceConnectionState s) override {
    std::lock_guard<std::mutex> lock(mu);
    ice.push_back(s);
  }
  void OnConnectionChange(PeerConnectionInterface::PeerConnectionState s) override {
    std::lock_guard<std::mutex> lock(mu);
    pc.push_back(s);
  }
  void OnIceGatheringChange(PeerConnectionInterface::IceGatheringState s) override {
    std::lock_guard<std::mutex> lock(mu);
    gathering.push_back(s);
  }
  void OnIceCandidate(const IceCandidateInterface* c) override {
    std::lock_guard<std::mutex> lock(mu);
    candidates.push_back(c->candidate());
  }
  void OnIceSelectedCandidatePairChanged(const cricket::CandidatePairChangeEvent& e) override {
    std::lock_guard<std::mutex> lock(mu);
    pairs.push_back(e);
  }
  PeerConnectionInterface::PeerConnectionState last_pc() {
    std::lock_guard<std::mutex> lock(mu);
    return pc.empty() ? PeerConnectionInterface::PeerConnectionState::kNew : pc.back();
  }
  size_t channel_count() {
    std::lock_guard<std::mutex> lock(mu);
    return channels.size();
  }

  std::mutex mu;
  std::vector<PeerConnectionInterface::SignalingState> signaling;
  std::vector<rtc::scoped_refptr<DataChannelInterface>> channels;
  std::vector<PeerConnectionInterface::IceConnectionState> legacy_ice, ice;
  std::vector<PeerConnectionInterface::PeerConnectionState> pc;
  std::vector<PeerConnectionInterface::IceGatheringState> gathering;
  std::vector<cricket::Candidate> candidates;
  std::vector<cricket::CandidatePairChangeEvent> pairs;
};

class MessageLog : public DataChannelObserver {
 public:
  void OnStateChange() override {}
  void OnMessage(const DataBuffer& b) override {
    std::lock_guard<std::mutex> lock(mu);
    messages.push_back(b.data.ToString());
    binary.push_back(b.binary);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mu);
    return messages.size();
  }
  std::mutex mu;
  std::vector<std::string> messages;
  std::vector<bool> binary;
};

}  // namespace test
}  // namespace webrtc

#endif  // PC_PEER_CONNECTION_TEST_UTIL_H_
