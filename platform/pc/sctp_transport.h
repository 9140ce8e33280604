#ifndef PC_SCTP_TRANSPORT_H_
#define PC_SCTP_TRANSPORT_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "p2p/base/dtls_transport.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"

struct socket;

namespace cricket {

enum class SendDataResult { kSuccess, kBlock, kError };

// What one message asks of SCTP.
struct SendDataParams {
  int sid = 0;
  uint32_t ppid = 0;
  bool ordered = true;
  std::optional<int> max_rtx_count;
  std::optional<int> max_rtx_ms;
};

// One SCTP association (usrsctp, RFC 8831) over a DTLS transport. usrsctp
// runs without threads of its own: its timers are driven from the network
// thread on rtc::TimeMillis, and everything it hands back is carried over
// to the network thread, where every method must be called.
class SctpTransport : public sigslot::has_slots<>, public rtc::MessageHandler {
 public:
  SctpTransport(rtc::Thread* network_thread, DtlsTransport* dtls);
  ~SctpTransport() override;

  // Ports of a=sctp-port (both 5000 as a rule) and the peer's
  // a=max-message-size (held to what our send buffer takes whole, see
  // max_message_size()). The association starts once DTLS is connected.
  bool Start(int local_port, int remote_port, int max_message_size);
  // Streams are bidirectional; resetting ours starts the close (RFC 8831 6.7).
  bool OpenStream(int sid);
  bool ResetStream(int sid);

  SendDataResult SendData(const SendDataParams& params, const std::string& payload);
  bool ready_to_send() const { return ready_to_send_; }
  int max_message_size() const { return max_message_size_; }
  bool associated() const { return associated_; }
  DtlsTransport* dtls_transport() const { return dtls_; }

  void OnMessage(rtc::Message* msg) override;

  sigslot::signal0<> SignalAssociationChangeCommunicationUp;
  sigslot::signal0<> SignalReadyToSendData;
  // sid, ppid, whole message.
  sigslot::signal3<int, uint32_t, const std::string&> SignalDataReceived;
  // The peer reset its outgoing side of `sid`.
  sigslot::signal1<int> SignalClosingProcedureStartedRemotely;
  // Both sides of `sid` are reset.
  sigslot::signal1<int> SignalClosingProcedureComplete;
  sigslot::signal0<> SignalClosedAbruptly;

  // Called by usrsctp's callbacks through the registry (any thread).
  void HandleOutgoingPacket(const std::string& packet);
  void HandleReceived(const std::string& data, int sid, uint32_t ppid, int flags);
  void HandleSendSpace();

 private:
  void OnDtlsState(DtlsTransport* dtls, webrtc::DtlsTransportState old_state,
                   webrtc::DtlsTransportState state);
  void OnDtlsPacket(DtlsTransport* dtls, const char* data, size_t len, int64_t time_us);
  bool OpenSocket();
  void Connect();
  void HandleNotification(const std::string& data);
  void ScheduleTimers();

  rtc::Thread* const network_thread_;
  DtlsTransport* const dtls_;
  const uintptr_t id_;
  struct socket* sock_ = nullptr;
  bool started_ = false;
  bool connect_sent_ = false;
  bool associated_ = false;
  bool ready_to_send_ = false;
  int local_port_ = 5000;
  int remote_port_ = 5000;
  int max_message_size_ = 65536;
  // Messages delivered in parts (partial delivery), by stream.
  std::map<int, std::string> partial_;
  std::set<int> open_streams_;
  std::set<int> reset_sent_;      // our outgoing side reset
  std::set<int> reset_received_;  // the peer's outgoing side reset
};

}  // namespace cricket

#endif  // PC_SCTP_TRANSPORT_H_
