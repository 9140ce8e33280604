#include "p2p/base/transport_report_logger.h"

#include "rtc_base/logging.h"

// A reported transport line: information, module LOCAL, type WEBRTC.
#define ICE_REPORT                                                              \
  ::rtc::LogMessageVoidify() & ::rtc::LogMessage(__FILE__, __LINE__, ::rtc::LS_INFO, \
                                                 ::rtc::kLogModuleLocal,          \
                                                 ::rtc::kLogTypeWebrtc, true)     \
                                   .stream()

namespace cricket {
namespace {

bool IsData(int media_type) { return media_type == TransportReportLogger::kDataMediaType; }

}  // namespace

void TransportReportLogger::Attach(P2PTransportChannel* ice, DtlsTransport* dtls) {
  if (ice) {
    ice->SignalConnectionDestroyed.connect(this, &TransportReportLogger::OnConnectionDestroyed);
    ice->SignalSelectedConnectionSwitched.connect(
        this, &TransportReportLogger::OnSelectedConnectionSwitched);
    ice->SignalFirstPingable.connect(this, &TransportReportLogger::OnFirstPingable);
  }
  if (dtls) {
    dtls->SignalDtlsState.connect(this, &TransportReportLogger::OnDtlsState);
    dtls->SignalDtlsHandshakeError.connect(this, &TransportReportLogger::OnDtlsHandshakeError);
    dtls->SignalDtlsEvent.connect(this, &TransportReportLogger::OnDtlsEvent);
  }
}

void TransportReportLogger::OnConnectionDestroyed(P2PTransportChannel* ice, const Connection*,
                                                  size_t remaining) {
  if (IsData(ice->media_type())) return;
  ICE_REPORT << "iceReport P2PTransportChannel OnConnectionDestroyed remaining size:" << remaining
             << "," << ice->ToString();
}

void TransportReportLogger::OnSelectedConnectionSwitched(P2PTransportChannel* ice,
                                                         const std::string& previous,
                                                         const Connection* selected) {
  if (IsData(ice->media_type())) return;
  ICE_REPORT << "iceReport SwitchSelectedConnection:" << (previous.empty() ? "none" : previous)
             << " -> " << (selected ? selected->ToString() : std::string("none"));
}

void TransportReportLogger::OnFirstPingable(P2PTransportChannel* ice, const Connection*) {
  if (IsData(ice->media_type())) return;
  ICE_REPORT << "iceReport P2PTransportChannel start ping, Have a pingable connection for the "
                "first time:"
             << ice->ToString();
}

void TransportReportLogger::OnDtlsState(DtlsTransport* dtls, webrtc::DtlsTransportState old_state,
                                        webrtc::DtlsTransportState new_state) {
  if (IsData(dtls->media_type())) return;
  ICE_REPORT << "iceReport dtls set state from:" << webrtc::DtlsTransportStateToString(old_state)
             << "," << webrtc::DtlsTransportStateToString(new_state) << "," << dtls->ToString();
}

void TransportReportLogger::OnDtlsHandshakeError(DtlsTransport* dtls, int error) {
  if (IsData(dtls->media_type())) return;
  ICE_REPORT << "iceReport dtls dtlsHandshakeError:" << error;
}

void TransportReportLogger::OnDtlsEvent(DtlsTransport* dtls, DtlsEvent event, int code) {
  if (IsData(dtls->media_type())) return;
  switch (event) {
    case DtlsEvent::kRemoteFingerprintRejected:
      ICE_REPORT << "iceReport dtls SetRemoteFingerprint error,Couldn't set DTLS certificate "
                    "digest:"
                 << code << "," << dtls->ToString();
      break;
    case DtlsEvent::kCertificateNotSet:
      ICE_REPORT << "iceReport dtls Couldn't set DTLS certificate digest";
      break;
    case DtlsEvent::kSrtpCiphersNotSet:
      ICE_REPORT << "iceReport dtls Couldn't set DTLS-SRTP ciphers";
      break;
    case DtlsEvent::kSetupFailed:
      ICE_REPORT << "iceReport dtls Couldn't start DTLS handshake:" << dtls->ToString();
      break;
    case DtlsEvent::kClosedByPeer:
      ICE_REPORT << "iceReport dtls transport closed:" << dtls->ToString();
      break;
    case DtlsEvent::kReadError:
      ICE_REPORT << "iceReport dtls transport error, read_error=" << code << ","
                 << dtls->ToString();
      break;
    case DtlsEvent::kTransportError:
      ICE_REPORT << "iceReport dtls transport error, err=" << code << "," << dtls->ToString();
      break;
  }
}

}  // namespace cricket
