#include "rtc_base/async_invoker.h"

namespace rtc {

using FunctorData = TypedMessageData<std::function<void()>>;

AsyncInvoker::~AsyncInvoker() {
  destroying_ = true;
  ClearMessages();
}

void AsyncInvoker::DoInvoke(const Location& posted_from, Thread* thread,
                            std::function<void()> functor, uint32_t id, int delay_ms) {
  if (destroying_ || !thread) return;
  auto* data = new FunctorData(std::move(functor));
  if (delay_ms < 0) {
    thread->Post(posted_from, this, id, data);
  } else {
    thread->PostDelayed(posted_from, delay_ms, this, id, data);
  }
}

void AsyncInvoker::OnMessage(Message* msg) {
  auto* data = static_cast<FunctorData*>(msg->pdata.get());
  if (data && data->data()) data->data()();
}

void AsyncInvoker::Flush(Thread* thread, uint32_t id) {
  if (destroying_ || !thread) return;
  if (!thread->IsCurrent()) {
    thread->Invoke<void>(RTC_FROM_HERE, [this, thread, id] { Flush(thread, id); });
    return;
  }
  MessageList removed;
  thread->Clear(this, id, &removed);
  for (Message& msg : removed) OnMessage(&msg);
}

void AsyncInvoker::Clear(uint32_t id) {
  ThreadManager::Instance()->ClearHandler(this, id);
}

}  // namespace rtc
