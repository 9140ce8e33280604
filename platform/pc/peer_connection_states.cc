#include "api/peer_connection_interface.h"

namespace webrtc {

const char* IceConnectionStateToString(PeerConnectionInterface::IceConnectionState state) {
  switch (state) {
    case PeerConnectionInterface::kIceConnectionNew:
      return "new";
    case PeerConnectionInterface::kIceConnectionChecking:
      return "checking";
    case PeerConnectionInterface::kIceConnectionConnected:
      return "connected";
    case PeerConnectionInterface::kIceConnectionCompleted:
      return "completed";
    case PeerConnectionInterface::kIceConnectionFailed:
      return "failed";
    case PeerConnectionInterface::kIceConnectionDisconnected:
      return "disconnected";
    case PeerConnectionInterface::kIceConnectionClosed:
      return "closed";
    default:
      return "";
  }
}

const char* PeerConnectionStateToString(PeerConnectionInterface::PeerConnectionState state) {
  using S = PeerConnectionInterface::PeerConnectionState;
  switch (state) {
    case S::kNew:
      return "new";
    case S::kConnecting:
      return "connecting";
    case S::kConnected:
      return "connected";
    case S::kDisconnected:
      return "disconnected";
    case S::kFailed:
      return "failed";
    case S::kClosed:
      return "closed";
  }
  return "";
}

const char* SignalingStateToString(PeerConnectionInterface::SignalingState state) {
  switch (state) {
    case PeerConnectionInterface::kStable:
      return "stable";
    case PeerConnectionInterface::kHaveLocalOffer:
      return "have-local-offer";
    case PeerConnectionInterface::kHaveLocalPrAnswer:
      return "have-local-pranswer";
    case PeerConnectionInterface::kHaveRemoteOffer:
      return "have-remote-offer";
    case PeerConnectionInterface::kHaveRemotePrAnswer:
      return "have-remote-pranswer";
    case PeerConnectionInterface::kClosed:
      return "closed";
  }
  return "";
}

}  // namespace webrtc
