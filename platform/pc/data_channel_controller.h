#ifndef PC_DATA_CHANNEL_CONTROLLER_H_
#define PC_DATA_CHANNEL_CONTROLLER_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "api/data_channel_interface.h"
#include "api/scoped_refptr.h"
#include "pc/sctp_data_channel.h"
#include "pc/sctp_transport.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"

namespace webrtc {

// The data channels of one peer connection over its SCTP transport: stream
// ids, DCEP (RFC 8832) and the routing of messages. Network thread, except
// CreateDataChannel.
class DataChannelController : public sigslot::has_slots<> {
 public:
  using NewChannelCallback = std::function<void(rtc::scoped_refptr<DataChannelInterface>)>;

  // `on_remote_channel` runs on the signaling thread for channels the peer
  // opens in band.
  DataChannelController(rtc::Thread* signaling_thread, rtc::Thread* network_thread,
                        NewChannelCallback on_remote_channel);
  ~DataChannelController() override;

  // Any thread. Null for a bad configuration (both limits, a negotiated
  // channel without id, an id out of range or in use).
  rtc::scoped_refptr<SctpDataChannel> CreateDataChannel(const std::string& label,
                                                       const DataChannelInit& config);

  // Network thread. The DTLS role fixes even (client) or odd (server) ids.
  void SetTransport(cricket::SctpTransport* transport, rtc::SSLRole role);
  void OnTransportGone();

  // For the channels, network thread.
  cricket::SendDataResult SendData(const cricket::SendDataParams& params,
                                   const std::string& payload);
  bool ResetStream(int sid);
  size_t max_message_size() const;
  bool transport_ready() const { return transport_ && transport_->associated(); }
  void OnChannelClosed(int sid);

  size_t unknown_messages() const { return unknown_messages_; }

 private:
  rtc::scoped_refptr<SctpDataChannel> CreateOnNetwork(const std::string& label,
                                                      const DataChannelInit& config,
                                                      bool remote);
  int AllocateSid();
  void OnAssociationUp();
  void OnReadyToSend();
  void OnDataReceived(int sid, uint32_t ppid, const std::string& data);
  void OnClosingStarted(int sid);
  void OnClosingComplete(int sid);
  void OnClosedAbruptly();

  rtc::Thread* const signaling_thread_;
  rtc::Thread* const network_thread_;
  const NewChannelCallback on_remote_channel_;
  cricket::SctpTransport* transport_ = nullptr;
  bool role_known_ = false;
  rtc::SSLRole role_ = rtc::SSL_CLIENT;
  std::map<int, rtc::scoped_refptr<SctpDataChannel>> channels_;
  std::vector<rtc::scoped_refptr<SctpDataChannel>> unassigned_;
  size_t unknown_messages_ = 0;
};

}  // namespace webrtc

#endif  // PC_DATA_CHANNEL_CONTROLLER_H_
