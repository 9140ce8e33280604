/*
 * Answers SDP offers with real peer connections on loopback and can drop the DTLS records that
 * reach them. Answer() runs one negotiation start to finish: it makes a connection, applies the
 * offer, creates an answer, registers that answer's ICE ufrag, applies it locally and polls until
 * candidates appear. The DTLS filter runs on network threads and shares its state with the server
 * through withheld_, guarded by its own mutex, while mu_ guards the lists of peers and offers.
 * Neither mutex is held while the waiter runs.
 */
#include "sdk/zcore_webrtc/test/platform_media_server.h"

#include <utility>

#include "p2p/base/connection.h"
#include "p2p/base/dtls_transport.h"
#include "p2p/base/port_allocator.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace test {

namespace {

using webrtc::test::CreateObserver;
using webrtc::test::SetObserver;

// Each step of answering, in the waiter's milliseconds.
constexpr int kWaitMs = 10000;

}  // namespace

// The value runs from the end of `name` to the line break or the end of the text:
// "a=ice-ufrag:abcd\r\n" gives "abcd". The search is a plain substring match, so `name` should
// carry its "a=" and colon.
std::string SdpAttribute(const std::string& sdp, const std::string& name) {
  size_t pos = sdp.find(name);
  if (pos == std::string::npos) return std::string();
  pos += name.size();
  size_t end = sdp.find_first_of("\r\n", pos);
  return sdp.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

PlatformMediaServer::PlatformMediaServer(
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory, const Options& options,
    Waiter wait)
    : factory_(std::move(factory)), options_(options), wait_(std::move(wait)) {
  // Set before the filter is installed and not written again, so Drops() sees a settled mode.
  withheld_->mode = options_.dtls;
  if (options_.dtls == Dtls::kAnswer) return;
  // The lambda captures this copy rather than `this`, because it may still be running when the
  // server is destroyed.
  std::shared_ptr<Withheld> withheld = withheld_;
  cricket::DtlsTransport::SetIncomingDtlsFilterForTesting(
      [withheld](const cricket::DtlsTransport& transport) {
        // Network thread, the ICE channel's own: its pairs may be read.
        const cricket::P2PTransportChannel* ice = transport.ice_transport();
        bool udp_heard = false;
        for (const cricket::Connection* c : ice->connections()) {
          if (c->local_candidate().protocol() == "udp") udp_heard = true;
        }
        // The ufrag identifies whose transport this is: the filter is process-wide and also sees
        // the tested wrapper's transports.
        return withheld->Drops(ice->local_ice_parameters().ufrag, udp_heard);
      });
}

// Connections close while the filter is still in place. The filter is cleared under the same
// condition that installed it, so a kAnswer server leaves another server's filter alone.
PlatformMediaServer::~PlatformMediaServer() {
  Close();
  if (options_.dtls != Dtls::kAnswer) {
    cricket::DtlsTransport::SetIncomingDtlsFilterForTesting(nullptr);
  }
}

bool PlatformMediaServer::Withheld::Drops(const std::string& ufrag, bool udp_heard) {
  std::lock_guard<std::mutex> lock(mu);
  // Transports of the peers we are tested against pass untouched.
  if (ufrags.count(ufrag) == 0) return false;
  // Under kOnlyOverTcp one UDP pair is enough to drop the record, even if TCP pairs exist too;
  // with TCP pairs alone udp_heard is false and the record passes.
  bool drop = mode == Dtls::kWithhold || udp_heard;
  if (drop) ++dropped;
  return drop;
}

// The connection keeps a raw pointer to `observer`, which must outlive it; Peer holds both.
rtc::scoped_refptr<webrtc::PeerConnectionInterface> PlatformMediaServer::MakeConnection(
    webrtc::PeerConnectionObserver* observer) {
  webrtc::PeerConnectionInterface::RTCConfiguration config;
  config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
  webrtc::PeerConnectionDependencies deps(observer);
  cricket::NetworkAllowList allow;
  allow.entries = {"127.0.0.1"};
  deps.allocator = std::make_unique<cricket::PortAllocator>(allow);
  // Each flag switches a protocol off, so {udp=false, tcp=true} sets just the UDP flag.
  uint32_t flags = 0;
  if (!options_.udp) flags |= cricket::PORTALLOCATOR_DISABLE_UDP;
  if (!options_.tcp) flags |= cricket::PORTALLOCATOR_DISABLE_TCP;
  deps.allocator->set_flags(flags);
  auto result = factory_->CreatePeerConnectionOrError(config, std::move(deps));
  if (!result.ok()) return nullptr;
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc = result.MoveValue();
  if (options_.sei_observer) pc->SetSeiObserver(options_.sei_observer);
  return pc;
}

bool PlatformMediaServer::Answer(const std::string& offer, std::string* answer,
                                 std::string* error) {
  Peer peer;
  peer.observer = std::make_unique<webrtc::test::RecordingObserver>();
  peer.pc = MakeConnection(peer.observer.get());
  if (!peer.pc) {
    *error = "no peer connection";
    return false;
  }
  // Taken before the move below empties `peer`. The entry in peers_ keeps the connection alive, so
  // Close() must not run during this call.
  webrtc::PeerConnectionInterface* pc = peer.pc.get();
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Stored before parsing, so offers() and last_state() also reflect an offer that is refused
    // later.
    offers_.push_back(offer);
    peers_.push_back(std::move(peer));
  }

  webrtc::SdpParseError parse_error;
  std::unique_ptr<webrtc::SessionDescriptionInterface> remote =
      webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, offer, &parse_error);
  if (!remote) {
    *error = "offer does not parse: " + parse_error.description;
    return false;
  }
  auto set_remote = rtc::scoped_refptr<SetObserver>(new rtc::RefCountedObject<SetObserver>());
  pc->SetRemoteDescription(set_remote.get(), remote.release());
  if (!wait_([&] { return set_remote->done(); }, kWaitMs) || !set_remote->error().ok()) {
    *error = "offer refused: " + std::string(set_remote->error().message());
    return false;
  }
  auto create = rtc::scoped_refptr<CreateObserver>(new rtc::RefCountedObject<CreateObserver>());
  pc->CreateAnswer(create.get(), webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
  if (!wait_([&] { return create->done(); }, kWaitMs) || !create->error().ok()) {
    *error = "no answer: " + std::string(create->error().message());
    return false;
  }
  std::unique_ptr<webrtc::SessionDescriptionInterface> local = create->TakeDescription();
  // Known before DTLS can start: the transport is made by the local set.
  {
    std::string text;
    // The text has to be taken here, since SetLocalDescription() below takes ownership of the
    // description.
    local->ToString(&text);
    std::lock_guard<std::mutex> lock(withheld_->mu);
    withheld_->ufrags.insert(SdpAttribute(text, "a=ice-ufrag:"));
  }
  auto set_local = rtc::scoped_refptr<SetObserver>(new rtc::RefCountedObject<SetObserver>());
  pc->SetLocalDescription(set_local.get(), local.release());
  if (!wait_([&] { return set_local->done(); }, kWaitMs) || !set_local->error().ok()) {
    *error = "answer refused: " + std::string(set_local->error().message());
    return false;
  }
  // Ready once its candidates are in the local description: nothing
  // trickles to the offerer.
  bool gathered = wait_(
      [&] {
        // Read afresh on each poll, as candidates join the description after it is set. `answer`
        // stays untouched until a poll finds one.
        const webrtc::SessionDescriptionInterface* desc = pc->local_description();
        std::string text;
        if (desc) desc->ToString(&text);
        if (text.find("a=candidate:") == std::string::npos) return false;
        *answer = std::move(text);
        return true;
      },
      kWaitMs);
  if (!gathered) {
    *error = "the answer got no candidates";
    return false;
  }
  return true;
}

webrtc::PeerConnectionInterface::PeerConnectionState PlatformMediaServer::last_state() {
  webrtc::test::RecordingObserver* observer = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (peers_.empty()) return webrtc::PeerConnectionInterface::PeerConnectionState::kNew;
    // The observer is on the heap, so its address holds when peers_ grows, but not past Close().
    // After Close() the list is empty and the state reads kNew again.
    observer = peers_.back().observer.get();
  }
  return observer->last_pc();
}

std::vector<std::string> PlatformMediaServer::offers() {
  std::lock_guard<std::mutex> lock(mu_);
  return offers_;
}

int PlatformMediaServer::dropped_dtls_records() {
  std::lock_guard<std::mutex> lock(withheld_->mu);
  return withheld_->dropped;
}

void PlatformMediaServer::Close() {
  std::vector<Peer> peers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Swapping the list out lets the connections close without mu_ held, and makes a second call
    // harmless. Recorded offers and the dropped count survive.
    peers.swap(peers_);
  }
  for (Peer& peer : peers) {
    if (peer.pc) peer.pc->Close();
    peer.pc = nullptr;
  }
  // The observers go after their connections.
}

}  // namespace test
}  // namespace zelk
