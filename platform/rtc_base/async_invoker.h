#ifndef RTC_BASE_ASYNC_INVOKER_H_
#define RTC_BASE_ASYNC_INVOKER_H_

#include <atomic>
#include <functional>
#include <utility>

#include "rtc_base/location.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/thread.h"

namespace rtc {

// Fire-and-forget calls onto other threads, owned by the object that makes
// them: destroying the invoker drops every call not yet run and waits for
// one that is running elsewhere, so no call outlives its owner.
class AsyncInvoker : public MessageHandler {
 public:
  AsyncInvoker() = default;
  ~AsyncInvoker() override;

  // Posts `functor` to `thread`. `id` lets Clear and Flush pick calls.
  template <class ReturnT, class FunctorT>
  void AsyncInvoke(const Location& posted_from, Thread* thread, FunctorT&& functor,
                   uint32_t id = 0) {
    DoInvoke(posted_from, thread, std::function<void()>(std::forward<FunctorT>(functor)), id, -1);
  }

  template <class ReturnT, class FunctorT>
  void AsyncInvokeDelayed(const Location& posted_from, Thread* thread, FunctorT&& functor,
                          uint32_t delay_ms, uint32_t id = 0) {
    DoInvoke(posted_from, thread, std::function<void()>(std::forward<FunctorT>(functor)), id,
             static_cast<int>(delay_ms));
  }

  // Runs now, on `thread`, every call of ours still queued there with `id`
  // (MQID_ANY: all), delayed ones included, in the order they were queued.
  void Flush(Thread* thread, uint32_t id = MQID_ANY);

  // Drops, without running, every call of ours with `id` on every thread.
  void Clear(uint32_t id = MQID_ANY);

  void OnMessage(Message* msg) override;

 private:
  void DoInvoke(const Location& posted_from, Thread* thread, std::function<void()> functor,
                uint32_t id, int delay_ms);

  std::atomic<bool> destroying_{false};
};

}  // namespace rtc

#endif  // RTC_BASE_ASYNC_INVOKER_H_
