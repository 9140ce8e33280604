#ifndef P2P_BASE_TRANSPORT_REPORT_LOGGER_H_
#define P2P_BASE_TRANSPORT_REPORT_LOGGER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "p2p/base/connection.h"
#include "p2p/base/dtls_transport.h"
#include "p2p/base/p2p_transport_channel.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace cricket {

// Writes the "iceReport" lines at the moments that decide whether a media
// connection comes up or breaks, as reported records (module LOCAL, type
// WEBRTC) so that they reach the log reporter. Transports of data channels
// (media type 2) write none. Lives on the network thread with the
// transports it listens to.
class TransportReportLogger : public sigslot::has_slots<> {
 public:
  static constexpr int kDataMediaType = 2;

  // Listens to both (either may be null); call once, before they are used.
  void Attach(P2PTransportChannel* ice, DtlsTransport* dtls);

 private:
  void OnConnectionDestroyed(P2PTransportChannel* ice, const Connection* conn, size_t remaining);
  void OnSelectedConnectionSwitched(P2PTransportChannel* ice, const std::string& previous,
                                    const Connection* selected);
  void OnFirstPingable(P2PTransportChannel* ice, const Connection* conn);
  void OnDtlsState(DtlsTransport* dtls, webrtc::DtlsTransportState old_state,
                   webrtc::DtlsTransportState new_state);
  void OnDtlsHandshakeError(DtlsTransport* dtls, int error);
  void OnDtlsEvent(DtlsTransport* dtls, DtlsEvent event, int code);
};

}  // namespace cricket

#endif  // P2P_BASE_TRANSPORT_REPORT_LOGGER_H_
