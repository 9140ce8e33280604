#ifndef API_CALL_CALL_FACTORY_INTERFACE_H_
#define API_CALL_CALL_FACTORY_INTERFACE_H_

#include <memory>

#include "call/call.h"

namespace webrtc {

// Makes the Call (the RTP/RTCP media session) of each peer connection. The
// factory keeps it for the peer connections it makes.
class CallFactoryInterface {
 public:
  virtual ~CallFactoryInterface() = default;
  // On the worker thread, which the Call then lives on. Null when this build
  // has no Call.
  virtual std::unique_ptr<Call> CreateCall(const Call::Config& config) = 0;
};

std::unique_ptr<CallFactoryInterface> CreateCallFactory();

}  // namespace webrtc

#endif  // API_CALL_CALL_FACTORY_INTERFACE_H_
