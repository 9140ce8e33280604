#ifndef API_CALL_CALL_FACTORY_INTERFACE_H_
#define API_CALL_CALL_FACTORY_INTERFACE_H_

#include <memory>

namespace webrtc {

// Makes the Call (the RTP/RTCP media session) of each peer connection. The
// factory keeps it for the peer connections it makes; the media side adds
// the creation operation with the Call itself.
class CallFactoryInterface {
 public:
  virtual ~CallFactoryInterface() = default;
};

std::unique_ptr<CallFactoryInterface> CreateCallFactory();

}  // namespace webrtc

#endif  // API_CALL_CALL_FACTORY_INTERFACE_H_
