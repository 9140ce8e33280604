/*
 * Lets a test play the part of a resource: it keeps the one listener last set and passes a chosen
 * usage state straight to it.
 */
#ifndef CALL_ADAPTATION_TEST_RESOURCE_FOR_TEST_H_
#define CALL_ADAPTATION_TEST_RESOURCE_FOR_TEST_H_

#include <string>

#include "api/adaptation/resource.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {

// A resource whose usage the test sets.
class TestResource : public Resource {
 public:
  static rtc::scoped_refptr<TestResource> Create(std::string name) {
    return rtc::scoped_refptr<TestResource>(new rtc::RefCountedObject<TestResource>(name));
  }
  explicit TestResource(std::string name) : name_(std::move(name)) {}

  std::string Name() const override { return name_; }
  void SetResourceListener(ResourceListener* listener) override { listener_ = listener; }
  ResourceListener* listener() const { return listener_; }

  // Delivers the state synchronously and drops it when no listener is set. The object must already
  // be held by a scoped_refptr, since the temporary reference made here would otherwise be the
  // last one.
  void SetUsageState(ResourceUsageState state) {
    if (listener_)
      listener_->OnResourceUsageStateMeasured(rtc::scoped_refptr<Resource>(this), state);
  }

 private:
  const std::string name_;
  ResourceListener* listener_ = nullptr;
};

}  // namespace webrtc

#endif  // CALL_ADAPTATION_TEST_RESOURCE_FOR_TEST_H_
