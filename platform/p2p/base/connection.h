#ifndef P2P_BASE_CONNECTION_H_
#define P2P_BASE_CONNECTION_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "p2p/base/candidate.h"
#include "p2p/base/ice_types.h"
#include "p2p/base/stun_message.h"

namespace cricket {

class IcePort;

// One candidate pair: a local port and a remote candidate, with its checks
// (RFC 8445 7.2), its writability and its receiving state. Owned and driven
// by the transport channel on the network thread; it tells its owner of
// every change through Owner, never deletes itself.
class Connection {
 public:
  class Owner {
   public:
    virtual const IceParameters& local_ice_parameters() const = 0;
    virtual const IceParameters& remote_ice_parameters() const = 0;
    virtual IceRole ice_role() const = 0;
    virtual uint64_t ice_tiebreaker() const = 0;
    virtual const IceConfig& ice_config() const = 0;
    virtual void OnConnectionStateChange(Connection* c) = 0;
    // Controlling: our nomination was answered. Controlled: a check of the
    // peer carried USE-CANDIDATE (every one does).
    virtual void OnConnectionNominated(Connection* c) = 0;
    virtual void OnConnectionRoleConflict(Connection* c) = 0;
    virtual void OnConnectionPingSent(Connection* c, const std::string& id, bool use_candidate,
                                      uint32_t nomination) = 0;
    virtual void OnConnectionReadPacket(Connection* c, const char* data, size_t len,
                                        int64_t packet_time_us) = 0;

   protected:
    virtual ~Owner() = default;
  };

  enum WriteState {
    STATE_WRITABLE = 0,          // answers have come recently
    STATE_WRITE_UNRELIABLE = 1,  // some answers missed
    STATE_WRITE_INIT = 2,        // none yet
    STATE_WRITE_TIMEOUT = 3,     // given up
  };

  Connection(Owner* owner, IcePort* port, const Candidate& remote, int64_t now);
  ~Connection();

  const Candidate& local_candidate() const;
  const Candidate& remote_candidate() const { return remote_; }
  IcePort* port() const { return port_; }
  uint32_t id() const { return id_; }
  // The peer signalled the address this pair learnt as peer-reflexive: the
  // pair takes its type, priority and foundation and keeps its state.
  void AdoptSignalledCandidate(const Candidate& signalled);

  WriteState write_state() const { return write_state_; }
  bool writable() const { return write_state_ == STATE_WRITABLE; }
  bool receiving() const { return receiving_; }
  bool nominated() const { return nominated_; }
  // Failed: checks gave up; it is pinged no more.
  bool failed() const { return write_state_ == STATE_WRITE_TIMEOUT; }
  // Still working towards a first answer.
  bool checking() const { return write_state_ == STATE_WRITE_INIT; }
  int rtt() const { return rtt_ms_; }
  int64_t last_received() const { return last_received_; }
  bool use_candidate_on_pings() const { return use_candidate_; }
  void set_use_candidate_on_pings(bool v) { use_candidate_ = v; }

  // Pair priority of RFC 8445 6.1.2.3 for our current role.
  uint64_t priority() const;

  // When the next check is due (ms), given the interval its state calls for.
  int64_t NextPingTime() const;
  // Sends a Binding request.
  void Ping(int64_t now);
  // A Binding request from the remote side reached us on this pair.
  void OnBindingRequest(int64_t now, bool use_candidate);
  // A Binding response: true when it answers one of our pings (consumed).
  bool OnBindingResponse(const StunMessage& response, int64_t now);
  // Any other packet from the remote address.
  void OnPacket(const char* data, size_t len, int64_t now, int64_t packet_time_us);
  // Applies the timeouts of IceConfig.
  void UpdateState(int64_t now);
  // Makes this pair a candidate for checks again (role change, restart).
  void ResetForRecheck();

  int Send(const void* data, size_t len);

  std::string ToString() const;

  size_t num_pings_sent() const { return num_pings_sent_; }
  // Packets other than STUN carried either way, for statistics.
  uint64_t bytes_sent() const { return bytes_sent_; }
  uint64_t bytes_received() const { return bytes_received_; }
  uint64_t packets_sent() const { return packets_sent_; }
  uint64_t packets_received() const { return packets_received_; }

 private:
  struct SentPing {
    std::string id;
    int64_t sent_at;
    bool use_candidate;
  };

  void SetWriteState(WriteState s);
  void SetReceiving(bool r);

  // Ids are unique in the process; channels run on several threads.
  static std::atomic<uint32_t> next_id_;

  Owner* const owner_;
  IcePort* const port_;
  Candidate remote_;
  const uint32_t id_;
  const int64_t created_;
  WriteState write_state_ = STATE_WRITE_INIT;
  // "ZELK-DisableWarningLog": checks of unwritable pairs are logged
  // verbosely only (media servers leave many unanswered). Read once.
  const bool disable_warning_log_;
  bool receiving_ = false;
  bool nominated_ = false;
  bool use_candidate_ = false;
  int rtt_ms_ = -1;
  int64_t last_ping_sent_ = 0;
  int64_t last_response_ = 0;
  int64_t last_received_ = 0;
  int64_t first_unanswered_ = 0;
  size_t num_pings_sent_ = 0;
  uint64_t bytes_sent_ = 0;
  uint64_t bytes_received_ = 0;
  uint64_t packets_sent_ = 0;
  uint64_t packets_received_ = 0;
  std::deque<SentPing> pings_;  // unanswered, oldest first
};

}  // namespace cricket

#endif  // P2P_BASE_CONNECTION_H_
