#ifndef RTC_BASE_REF_COUNTED_OBJECT_H_
#define RTC_BASE_REF_COUNTED_OBJECT_H_

#include <atomic>
#include <utility>

#include "rtc_base/ref_count.h"

namespace rtc {

// Adds a thread-safe count to T; the object deletes itself at the last Release.
template <class T>
class RefCountedObject : public T {
 public:
  template <class... Args>
  explicit RefCountedObject(Args&&... args) : T(std::forward<Args>(args)...) {}

  void AddRef() const override { count_.fetch_add(1, std::memory_order_relaxed); }
  RefCountReleaseStatus Release() const override {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return RefCountReleaseStatus::kDroppedLastRef;
    }
    return RefCountReleaseStatus::kOtherRefsRemained;
  }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }

 protected:
  ~RefCountedObject() override = default;

 private:
  mutable std::atomic<int> count_{0};
};

}  // namespace rtc

#endif  // RTC_BASE_REF_COUNTED_OBJECT_H_
