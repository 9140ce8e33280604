#ifndef P2P_BASE_P2P_TRANSPORT_CHANNEL_H_
#define P2P_BASE_P2P_TRANSPORT_CHANNEL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "p2p/base/candidate_pair.h"
#include "p2p/base/connection.h"
#include "p2p/base/ice_types.h"
#include "p2p/base/ice_port.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/socket_factory.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"

namespace cricket {

// Full ICE (RFC 8445) for one component: gathers host candidates over UDP
// and TCP (RFC 6544) on the allowed local addresses, pairs them with the remote candidates and
// with peer-reflexive ones learnt from incoming checks, checks the pairs,
// nominates (controlling) or follows nomination (controlled), and carries
// packets over the selected pair. Everything runs on `network_thread`,
// whose socket server is `factory`; timers use rtc::TimeMillis through the
// thread's delayed messages, so a fake clock drives them. Signals must not
// destroy the channel.
class P2PTransportChannel : public Connection::Owner,
                            public rtc::MessageHandler,
                            public sigslot::has_slots<> {
 public:
  P2PTransportChannel(const std::string& transport_name, int component,
                      rtc::Thread* network_thread, rtc::SocketFactory* factory,
                      const NetworkAllowList& allow, const IceConfig& config = IceConfig(),
                      int media_type = -1);
  ~P2PTransportChannel() override;

  const std::string& transport_name() const { return transport_name_; }
  int component() const { return component_; }
  int media_type() const { return media_type_; }

  void SetIceRole(IceRole role);
  IceRole GetIceRole() const { return role_; }
  void SetIceTiebreaker(uint64_t tiebreaker) { tiebreaker_ = tiebreaker; }
  void SetIceParameters(const IceParameters& ice);
  void SetRemoteIceParameters(const IceParameters& ice);
  // Binds one UDP port per allowed address and reports its candidate.
  void MaybeStartGathering();
  IceGatheringState gathering_state() const { return gathering_state_; }
  std::vector<Candidate> local_candidates() const;

  // UDP candidates and passive TCP ones with an IP address are paired;
  // others are ignored.
  void AddRemoteCandidate(const Candidate& candidate);

  // Over the selected pair; -1 with GetError() when there is none.
  int SendPacket(const char* data, size_t len);
  int GetError() const { return error_; }

  bool writable() const { return writable_; }
  bool receiving() const { return receiving_; }
  webrtc::IceTransportState GetIceTransportState() const { return state_; }
  const Connection* selected_connection() const { return selected_; }
  std::vector<const Connection*> connections() const;
  // Datagrams that no pair accepted (unknown source, bad STUN).
  size_t dropped_packets() const { return dropped_packets_; }

  // Stops checks and releases the sockets; the state becomes closed.
  void Close();

  // "P2PTransportChannel[<name>|<component>|<role>]", for logs.
  std::string ToString() const;

  // Tests stand a lossy link here: a packet given to SendPacket for which
  // `keep` answers false is reported sent and never leaves.
  void SetSendFilterForTesting(std::function<bool(const char*, size_t)> keep) {
    send_filter_ = std::move(keep);
  }
  // Tests stand a link under ICE: every packet of every port, ours and those
  // gathered later, crosses `link` both ways. Null removes it.
  void SetPacketLinkForTesting(IcePacketLink link);

  // Connection::Owner
  const IceParameters& local_ice_parameters() const override { return local_ice_; }
  const IceParameters& remote_ice_parameters() const override { return remote_ice_; }
  IceRole ice_role() const override { return role_; }
  uint64_t ice_tiebreaker() const override { return tiebreaker_; }
  const IceConfig& ice_config() const override { return config_; }
  void OnConnectionStateChange(Connection* c) override;
  void OnConnectionNominated(Connection* c) override;
  void OnConnectionRoleConflict(Connection* c) override;
  void OnConnectionPingSent(Connection* c, const std::string& id, bool use_candidate,
                            uint32_t nomination) override;
  void OnConnectionReadPacket(Connection* c, const char* data, size_t len,
                              int64_t packet_time_us) override;

  void OnMessage(rtc::Message* msg) override;

  sigslot::signal2<P2PTransportChannel*, const Candidate&> SignalCandidateGathered;
  sigslot::signal1<P2PTransportChannel*> SignalGatheringState;
  sigslot::signal1<P2PTransportChannel*> SignalIceTransportStateChanged;
  sigslot::signal1<P2PTransportChannel*> SignalWritableState;
  sigslot::signal1<P2PTransportChannel*> SignalReceivingState;
  sigslot::signal2<P2PTransportChannel*, const CandidatePairChangeEvent&>
      SignalCandidatePairChanged;
  sigslot::signal4<P2PTransportChannel*, const char*, size_t, int64_t> SignalReadPacket;
  // The events the transport logs hook into. Raised on the network thread;
  // a connection passed is valid only during the call.
  sigslot::signal2<P2PTransportChannel*, const Connection*> SignalConnectionCreated;
  // Just before the connection goes, with the number left after it.
  sigslot::signal3<P2PTransportChannel*, const Connection*, size_t> SignalConnectionDestroyed;
  // Pinging starts for the first time, with the first connection checked.
  sigslot::signal2<P2PTransportChannel*, const Connection*> SignalFirstPingable;
  // Every check sent: the connection, the STUN transaction id (raw bytes),
  // whether it carried USE-CANDIDATE and its nomination value (0: none).
  sigslot::signal5<P2PTransportChannel*, const Connection*, const std::string&, bool, uint32_t>
      SignalPingSent;
  // The selected connection changed: the description (ToString) of the one
  // before, empty when there was none, and the new one, null when none
  // remains.
  sigslot::signal3<P2PTransportChannel*, const std::string&, const Connection*>
      SignalSelectedConnectionSwitched;
  sigslot::signal1<P2PTransportChannel*> SignalRoleConflict;

 private:
  void OnPortReadPacket(IcePort* port, const char* data, size_t len,
                        const rtc::SocketAddress& from, int64_t packet_time_us);
  void HandleBindingRequest(IcePort* port, const StunMessage& req,
                            const rtc::SocketAddress& from);
  Connection* FindConnection(IcePort* port, const rtc::SocketAddress& remote) const;
  Connection* CreateConnection(IcePort* port, const Candidate& remote);
  void PairWithPorts(const Candidate& remote);
  void PairWithPort(IcePort* port, const Candidate& remote);
  static std::vector<Candidate> CandidatesOf(IcePort* port);
  void Tick();
  void ScheduleTick();
  void SortAndSwitch(const std::string& reason);
  void UpdateState();
  void SetState(webrtc::IceTransportState state);
  // Raises SignalSelectedConnectionSwitched when selected_ is not the one
  // last announced.
  void AnnounceSelection();
  void SwitchRole(IceRole role);

  const std::string transport_name_;
  const int component_;
  rtc::Thread* const network_thread_;
  rtc::SocketFactory* const factory_;
  const NetworkAllowList allow_;
  const IceConfig config_;
  const int media_type_;

  IceRole role_ = ICEROLE_UNKNOWN;
  uint64_t tiebreaker_;
  IceParameters local_ice_;
  IceParameters remote_ice_;
  IceGatheringState gathering_state_ = kIceGatheringNew;
  std::vector<std::unique_ptr<IcePort>> ports_;
  std::vector<Candidate> remote_candidates_;
  std::vector<std::unique_ptr<Connection>> connections_;
  Connection* selected_ = nullptr;
  webrtc::IceTransportState state_ = webrtc::IceTransportState::kNew;
  bool writable_ = false;
  bool receiving_ = false;
  bool had_connection_ = false;
  bool first_pingable_sent_ = false;
  bool tick_scheduled_ = false;
  bool closed_ = false;
  int error_ = 0;
  uint32_t announced_id_ = 0;  // Connection ids start at 1
  std::string announced_description_;
  std::function<bool(const char*, size_t)> send_filter_;
  IcePacketLink packet_link_;
  size_t dropped_packets_ = 0;
};

}  // namespace cricket

#endif  // P2P_BASE_P2P_TRANSPORT_CHANNEL_H_
