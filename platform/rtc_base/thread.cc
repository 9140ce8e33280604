#include "rtc_base/thread.h"

#include <chrono>
#include <cstdio>

#include "rtc_base/event.h"
#include "rtc_base/logging.h"
#include "rtc_base/null_socket_server.h"
#include "rtc_base/time_utils.h"

namespace rtc {
namespace {

thread_local Thread* t_current_thread = nullptr;

// Blocking invokes wait here; a completion or a new invoke towards a waiting
// thread wakes every waiter to look again. Invokes are rare enough that one
// process-wide condition costs nothing measurable.
std::mutex g_send_mu;
std::condition_variable g_send_cv;

void NotifySendWaiters() {
  std::lock_guard<std::mutex> lock(g_send_mu);
  g_send_cv.notify_all();
}

// Longest chain of threads waiting on each other that a waiter follows.
constexpr size_t kMaxWaitChain = 32;

// How long ProcessAllMessageQueuesForTesting waits for a busy thread.
constexpr auto kMarkerWait = std::chrono::seconds(5);

}  // namespace

// One blocking invoke. Destroyed without having run (the thread stopped or
// cleared it), it still releases its waiter.
struct Thread::SendItem {
  SendItem(const Location& from, std::function<void()> fn, std::shared_ptr<bool> done,
           std::shared_ptr<bool> ran, Thread* sender)
      : posted_from(from),
        task(std::move(fn)),
        done(std::move(done)),
        ran(std::move(ran)),
        sender(sender) {}
  ~SendItem() {
    {
      std::lock_guard<std::mutex> lock(g_send_mu);
      *done = true;
    }
    g_send_cv.notify_all();
  }
  void Run() {
    task();
    std::lock_guard<std::mutex> lock(g_send_mu);
    *ran = true;
  }
  Location posted_from;
  std::function<void()> task;
  std::shared_ptr<bool> done;
  std::shared_ptr<bool> ran;
  // The rtc::Thread that waits for it; null for other OS threads.
  Thread* sender;
};

namespace {
struct SendData : public MessageData {
  explicit SendData(std::unique_ptr<Thread::SendItem> i) : item(std::move(i)) {}
  std::unique_ptr<Thread::SendItem> item;
};
}  // namespace

void Thread::SendHandler::OnMessage(Message* msg) {
  auto* data = static_cast<SendData*>(msg->pdata.get());
  if (data && data->item) data->item->Run();
}

// ---------------------------------------------------------------- manager

ThreadManager* ThreadManager::Instance() {
  static ThreadManager* instance = new ThreadManager();  // lives until exit
  return instance;
}

Thread* ThreadManager::CurrentThread() { return t_current_thread; }

void ThreadManager::SetCurrentThread(Thread* thread) { t_current_thread = thread; }

void ThreadManager::Add(Thread* thread) {
  std::lock_guard<std::mutex> lock(mu_);
  threads_.insert(thread);
}

void ThreadManager::Remove(Thread* thread) {
  std::lock_guard<std::mutex> lock(mu_);
  threads_.erase(thread);
}

void ThreadManager::WakeAllThreads() {
  std::lock_guard<std::mutex> lock(mu_);
  for (Thread* t : threads_) t->WakeUpSocketServer();
}

void ThreadManager::ClearHandler(MessageHandler* handler, uint32_t id) {
  std::vector<std::shared_ptr<Thread::DispatchState>> busy;
  // Dropped messages die after the lock is released: their data may own
  // another handler, whose destructor comes back here.
  MessageList dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (Thread* t : threads_) {
      t->Clear(handler, id, &dropped);
      if (id != MQID_ANY || t->IsCurrent()) continue;  // destroyed from inside its own dispatch
      std::lock_guard<std::mutex> dlock(t->dispatch_->mu);
      if (t->dispatch_->handler == handler) busy.push_back(t->dispatch_);
    }
  }
  for (auto& state : busy) {
    std::unique_lock<std::mutex> dlock(state->mu);
    state->cv.wait(dlock, [&] { return state->handler != handler; });
  }
}

void ThreadManager::ProcessAllMessageQueuesForTesting() {
  struct Pending {
    std::mutex mu;
    std::condition_variable cv;
    int count = 0;
  };
  auto pending = std::make_shared<Pending>();
  Thread* current = Thread::Current();
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (Thread* t : threads_) {
      if (t == current || !t->owned_ || !t->in_message_loop_) continue;
      {
        std::lock_guard<std::mutex> plock(pending->mu);
        ++pending->count;
      }
      t->PostMarker([pending] {
        std::lock_guard<std::mutex> plock(pending->mu);
        --pending->count;
        pending->cv.notify_all();
      });
    }
  }
  {
    std::unique_lock<std::mutex> plock(pending->mu);
    if (!pending->cv.wait_for(plock, kMarkerWait, [&] { return pending->count == 0; })) {
      RTC_LOG(LS_WARNING) << "ProcessAllMessageQueuesForTesting: " << pending->count
                          << " thread(s) did not reach their marker";
    }
  }
  if (current) current->ProcessMessages(0);
}

// ---------------------------------------------------------------- thread

void Thread::TaskHandler::OnMessage(Message* msg) {
  auto* data = static_cast<TypedMessageData<std::function<void()>>*>(msg->pdata.get());
  if (data && data->data()) data->data()();
}

MessageHandler::~MessageHandler() { ThreadManager::Instance()->ClearHandler(this); }

void MessageHandler::ClearMessages() { ThreadManager::Instance()->ClearHandler(this); }

std::unique_ptr<Thread> Thread::CreateWithSocketServer() {
  return std::make_unique<Thread>(CreateDefaultSocketServer());
}

std::unique_ptr<Thread> Thread::Create() {
  return std::make_unique<Thread>(std::make_unique<NullSocketServer>());
}

Thread::Thread(SocketServer* ss) : ss_(ss) { Init(); }

Thread::Thread(std::unique_ptr<SocketServer> ss) : ss_(ss.get()), own_ss_(std::move(ss)) { Init(); }

void Thread::Init() {
  ss_->SetMessageQueue(this);
  SetName("Thread", this);
  ThreadManager::Instance()->Add(this);
}

Thread::~Thread() {
  Stop();
  SignalQueueDestroyed();
  ThreadManager::Instance()->Remove(this);
  if (t_current_thread == this) t_current_thread = nullptr;
  std::deque<Message> messages;
  std::priority_queue<DelayedMessage> delayed;
  {
    std::lock_guard<std::mutex> lock(mu_);
    messages.swap(messages_);
    delayed.swap(delayed_);
  }
  DropPendingSends();
  ss_->SetMessageQueue(nullptr);
}

Thread* Thread::Current() { return t_current_thread; }

bool Thread::IsCurrent() const { return t_current_thread == this; }

bool Thread::SleepMs(int millis) {
  Event never;
  never.Wait(millis, Event::kForever);
  return true;
}

bool Thread::SetName(const std::string& name, const void* obj) {
  if (owned_) return false;
  name_ = name;
  if (obj) {
    char buf[32];
    snprintf(buf, sizeof(buf), " 0x%p", obj);
    name_ += buf;
  }
  return true;
}

bool Thread::Start() {
  if (owned_) return false;
  Restart();
  owned_ = true;
  // Counted as pumping from the start, so a fake-clock step taken right
  // after Start waits for this thread too.
  in_message_loop_ = true;
  thread_ = PlatformThread::SpawnJoinable(
      [this] {
        ThreadManager::Instance()->SetCurrentThread(this);
        Run();
        in_message_loop_ = false;
        ThreadManager::Instance()->SetCurrentThread(nullptr);
      },
      name_);
  return true;
}

void Thread::Join() {
  if (!owned_) return;
  if (IsCurrent()) {
    RTC_LOG(LS_ERROR) << "Thread " << name_ << " cannot join itself";
    return;
  }
  thread_.Finalize();
  owned_ = false;
}

void Thread::Stop() {
  Quit();
  Join();
  DropPendingSends();
}

void Thread::Run() { ProcessMessages(kForever); }

void Thread::Quit() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    quitting_ = true;
  }
  WakeUpSocketServer();
  NotifySendWaiters();
}

bool Thread::IsQuitting() {
  std::lock_guard<std::mutex> lock(mu_);
  return quitting_;
}

void Thread::Restart() {
  std::lock_guard<std::mutex> lock(mu_);
  quitting_ = false;
}

bool Thread::IsRunning() { return owned_; }

void Thread::WakeUpSocketServer() { ss_->WakeUp(); }

bool Thread::WrapCurrent() {
  if (t_current_thread && t_current_thread != this) return false;
  ThreadManager::Instance()->SetCurrentThread(this);
  return true;
}

void Thread::UnwrapCurrent() {
  if (t_current_thread == this) ThreadManager::Instance()->SetCurrentThread(nullptr);
}

size_t Thread::size() {
  std::lock_guard<std::mutex> lock(mu_);
  return messages_.size() + delayed_.size();
}

void Thread::Post(const Location& posted_from, MessageHandler* phandler, uint32_t id,
                  MessageData* pdata, bool) {
  std::unique_ptr<MessageData> data(pdata);
  if (!phandler) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (quitting_) return;  // the data is dropped with `data`
    Message msg;
    msg.posted_from = posted_from;
    msg.phandler = phandler;
    msg.message_id = id;
    msg.pdata = std::move(data);
    messages_.push_back(std::move(msg));
  }
  WakeUpSocketServer();
}

void Thread::PostDelayed(const Location& posted_from, int delay_ms, MessageHandler* phandler,
                         uint32_t id, MessageData* pdata) {
  PostAt(posted_from, TimeMillis() + (delay_ms < 0 ? 0 : delay_ms), phandler, id, pdata);
}

void Thread::PostAt(const Location& posted_from, int64_t run_at_ms, MessageHandler* phandler,
                    uint32_t id, MessageData* pdata) {
  std::unique_ptr<MessageData> data(pdata);
  if (!phandler) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (quitting_) return;
    DelayedMessage d;
    d.run_at_ms = run_at_ms;
    d.seq = ++delayed_seq_;
    d.msg.posted_from = posted_from;
    d.msg.phandler = phandler;
    d.msg.message_id = id;
    d.msg.pdata = std::move(data);
    delayed_.push(std::move(d));
  }
  WakeUpSocketServer();
}

void Thread::Clear(MessageHandler* phandler, uint32_t id, MessageList* removed) {
  // Message data is destroyed outside the lock: its destructor may post.
  std::vector<Message> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = messages_.begin(); it != messages_.end();) {
      if (it->Match(phandler, id)) {
        dropped.push_back(std::move(*it));
        it = messages_.erase(it);
      } else {
        ++it;
      }
    }
    std::priority_queue<DelayedMessage> kept;
    while (!delayed_.empty()) {
      const DelayedMessage& top = delayed_.top();
      if (top.msg.Match(phandler, id)) {
        dropped.push_back(std::move(top.msg));
      } else {
        kept.push(DelayedMessage{top.run_at_ms, top.seq, std::move(top.msg)});
      }
      delayed_.pop();
    }
    delayed_.swap(kept);
  }
  if (removed) {
    for (auto& m : dropped) removed->push_back(std::move(m));
  }
}

void Thread::MoveDueMessagesLocked(int64_t now_ms) {
  while (!delayed_.empty() && delayed_.top().run_at_ms <= now_ms) {
    messages_.push_back(std::move(delayed_.top().msg));
    delayed_.pop();
  }
}

bool Thread::IsSendFrom(const Message& m, const std::vector<Thread*>& senders) const {
  if (m.phandler != &send_handler_) return false;
  auto* data = static_cast<SendData*>(m.pdata.get());
  if (!data || !data->item) return false;
  for (Thread* t : senders) {
    if (data->item->sender == t) return true;
  }
  return false;
}

bool Thread::HasPendingSendsFrom(const std::vector<Thread*>& senders) {
  std::lock_guard<std::mutex> lock(mu_);
  for (const Message& m : messages_) {
    if (IsSendFrom(m, senders)) return true;
  }
  return false;
}

void Thread::RunPendingSendsFrom(const std::vector<Thread*>& senders) {
  while (true) {
    Message msg;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto it = messages_.begin();
      while (it != messages_.end() && !IsSendFrom(*it, senders)) ++it;
      if (it == messages_.end()) break;
      msg = std::move(*it);
      messages_.erase(it);
    }
    send_handler_.OnMessage(&msg);
  }
}

void Thread::DropPendingSends() {
  MessageList dropped;  // releases their waiters when it goes
  Clear(&send_handler_, MQID_ANY, &dropped);
}

bool Thread::BlockingCall(const Location& posted_from, std::function<void()> task) {
  if (IsCurrent()) {
    task();
    return true;
  }
  auto done = std::make_shared<bool>(false);
  auto ran = std::make_shared<bool>(false);
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (quitting_) {
      RTC_LOG(LS_WARNING) << "Invoke from " << posted_from.ToString() << " to stopping thread "
                          << name_ << " not run";
      return false;
    }
    Message msg;
    msg.posted_from = posted_from;
    msg.phandler = &send_handler_;
    msg.pdata = std::make_unique<SendData>(
        std::make_unique<SendItem>(posted_from, std::move(task), done, ran, Thread::Current()));
    messages_.push_back(std::move(msg));
  }
  WakeUpSocketServer();

  Thread* caller = Thread::Current();
  std::unique_lock<std::mutex> lock(g_send_mu);
  // Nested invokes (one run while waiting) restore the outer link.
  Thread* const outer_wait = caller ? caller->waiting_on_ : nullptr;
  if (caller) caller->waiting_on_ = this;
  // The target may itself be waiting in an invoke, and every waiter's chain
  // just grew by one link.
  g_send_cv.notify_all();
  while (!*done) {
    // While we wait, only invokes from the threads we are (transitively)
    // waiting on run here: refusing them would deadlock, while running
    // anyone else's would nest unrelated work inside our caller's call
    // (a close in the middle of the very operation it tears down).
    if (caller) {
      std::vector<Thread*> chain;
      for (Thread* t = this; t != nullptr && t != caller && chain.size() < kMaxWaitChain;
           t = t->waiting_on_) {
        chain.push_back(t);
      }
      if (caller->HasPendingSendsFrom(chain)) {
        lock.unlock();
        caller->RunPendingSendsFrom(chain);
        lock.lock();
        continue;
      }
    }
    g_send_cv.wait(lock);
  }
  if (caller) caller->waiting_on_ = outer_wait;
  return *ran;
}

void Thread::PostMarker(std::function<void()> on_run_or_drop) {
  struct Marker : public MessageData {
    explicit Marker(std::function<void()> fn) : fn_(std::move(fn)) {}
    ~Marker() override { fn_(); }
    std::function<void()> fn_;
  };
  struct NoopHandler : public MessageHandler {
    void OnMessage(Message*) override {}
  };
  static NoopHandler* noop = new NoopHandler();
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (quitting_) {
      // Dropped at once: nothing to wait for.
    } else {
      MoveDueMessagesLocked(TimeMillis());
      Message msg;
      msg.phandler = noop;
      msg.pdata = std::make_unique<Marker>(std::move(on_run_or_drop));
      messages_.push_back(std::move(msg));
      on_run_or_drop = nullptr;
    }
  }
  if (on_run_or_drop) {
    on_run_or_drop();
    return;
  }
  WakeUpSocketServer();
}

bool Thread::Get(Message* pmsg, int cms_wait, bool process_io) {
  const int64_t start_ms = TimeMillis();
  const auto real_start = std::chrono::steady_clock::now();
  while (true) {
    int wait_ms = kForever;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (quitting_) return false;
      const int64_t now = TimeMillis();
      MoveDueMessagesLocked(now);
      if (!messages_.empty()) {
        *pmsg = std::move(messages_.front());
        messages_.pop_front();
        std::lock_guard<std::mutex> dlock(dispatch_->mu);
        dispatch_->handler = pmsg->phandler;
        return true;
      }
      const bool fake = GetClockForTesting() != nullptr;
      int64_t delay = kForever;
      if (!fake && !delayed_.empty()) delay = delayed_.top().run_at_ms - now;
      if (cms_wait != kForever) {
        int64_t left = cms_wait - (now - start_ms);
        if (fake) {
          // Fake time may never move: bound the wait in real time as well.
          auto real_elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - real_start)
                                  .count();
          left = std::min<int64_t>(left, cms_wait - real_elapsed);
        }
        if (left <= 0) return false;
        delay = delay == kForever ? left : std::min(delay, left);
      }
      wait_ms = static_cast<int>(delay < 0 ? 0 : std::min<int64_t>(delay, 1 << 30));
      if (delay == kForever) wait_ms = kForever;
    }
    if (!ss_->Wait(wait_ms, process_io)) return false;
  }
}

void Thread::Dispatch(Message* pmsg) {
  pmsg->phandler->OnMessage(pmsg);
  // Drop the payload before the handler counts as idle: its destructor may
  // reach into the handler.
  pmsg->pdata.reset();
  std::lock_guard<std::mutex> dlock(dispatch_->mu);
  dispatch_->handler = nullptr;
  dispatch_->cv.notify_all();
}

bool Thread::ProcessMessages(int cms) {
  const bool was_in_loop = in_message_loop_.exchange(true);
  const int64_t end_ms = cms == kForever ? 0 : TimeMillis() + cms;
  int left = cms;
  while (true) {
    Message msg;
    if (!Get(&msg, left)) {
      in_message_loop_ = was_in_loop && !IsQuitting();
      return !IsQuitting();
    }
    Dispatch(&msg);
    if (cms != kForever) {
      left = static_cast<int>(end_ms - TimeMillis());
      if (left < 0) left = 0;
    }
  }
}

AutoThread::AutoThread() : Thread(std::make_unique<NullSocketServer>()) {
  old_current_ = Thread::Current();
  ThreadManager::Instance()->SetCurrentThread(nullptr);
  WrapCurrent();
}

AutoThread::~AutoThread() {
  Stop();
  ProcessMessages(0);
  UnwrapCurrent();
  ThreadManager::Instance()->SetCurrentThread(old_current_);
}

}  // namespace rtc
