#include "api/call/call_factory_interface.h"

#include "rtc_base/logging.h"

namespace webrtc {

namespace {

class CallFactory : public CallFactoryInterface {
 public:
  std::unique_ptr<Call> CreateCall(const Call::Config& config) override {
#if defined(ZELK_HAVE_CALL)
    if (!config.task_queue_factory) {
      RTC_LOG(LS_ERROR) << "A Call needs a task queue factory";
      return nullptr;
    }
    return Call::Create(config);
#else
    (void)config;
    RTC_LOG(LS_WARNING) << "This build has no Call; media is not sent";
    return nullptr;
#endif
  }
};

}  // namespace

std::unique_ptr<CallFactoryInterface> CreateCallFactory() {
  return std::make_unique<CallFactory>();
}

}  // namespace webrtc
