#ifndef P2P_BASE_ICE_TRANSPORT_FACTORY_H_
#define P2P_BASE_ICE_TRANSPORT_FACTORY_H_

#include <memory>
#include <string>

#include "p2p/base/ice_types.h"
#include "p2p/base/p2p_transport_channel.h"

namespace cricket {

// Everything an ICE transport is made from. `media_type` (0 audio, 1 video,
// 2 data, -1 unknown) is kept by the channel for its transport logs.
struct IceTransportInit {
  std::string transport_name;
  int component = ICE_CANDIDATE_COMPONENT_RTP;
  rtc::Thread* network_thread = nullptr;
  rtc::SocketFactory* socket_factory = nullptr;
  NetworkAllowList allow_list;
  IceConfig config;
  int media_type = -1;
};

class IceTransportFactory {
 public:
  virtual ~IceTransportFactory() = default;
  virtual std::unique_ptr<P2PTransportChannel> CreateIceTransport(const IceTransportInit& init) = 0;
};

// Makes our P2PTransportChannel.
class DefaultIceTransportFactory : public IceTransportFactory {
 public:
  std::unique_ptr<P2PTransportChannel> CreateIceTransport(const IceTransportInit& init) override {
    return std::make_unique<P2PTransportChannel>(init.transport_name, init.component,
                                                 init.network_thread, init.socket_factory,
                                                 init.allow_list, init.config, init.media_type);
  }
};

}  // namespace cricket

#endif  // P2P_BASE_ICE_TRANSPORT_FACTORY_H_
