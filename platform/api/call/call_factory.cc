#include "api/call/call_factory_interface.h"

namespace webrtc {

namespace {

class CallFactory : public CallFactoryInterface {};

}  // namespace

std::unique_ptr<CallFactoryInterface> CreateCallFactory() {
  return std::make_unique<CallFactory>();
}

}  // namespace webrtc
