#ifndef RTC_BASE_THREAD_H_
#define RTC_BASE_THREAD_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "rtc_base/location.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/platform_thread.h"
#include "rtc_base/socket_server.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace rtc {

class Thread;
typedef std::list<Message> MessageList;

// Knows every thread of the process: which one is current, and how to reach
// all of them when the clock moves or a message handler goes away.
class ThreadManager {
 public:
  static ThreadManager* Instance();

  Thread* CurrentThread();
  void SetCurrentThread(Thread* thread);

  void Add(Thread* thread);
  void Remove(Thread* thread);

  // Wakes every thread's socket server (a fake clock moved).
  void WakeAllThreads();

  // Removes `handler`'s messages with `id` from every thread. For all ids it
  // also waits for a dispatch to the handler running on another thread to end.
  void ClearHandler(MessageHandler* handler, uint32_t id = MQID_ANY);

  // Lets every thread that runs its message loop process what is due now,
  // and waits (a bounded time) until each has. The calling thread, when it is
  // a wrapped rtc::Thread, runs its own due messages too.
  void ProcessAllMessageQueuesForTesting();

 private:
  ThreadManager() = default;

  std::mutex mu_;
  std::set<Thread*> threads_;
};

// A thread with a message queue: immediate and delayed messages, blocking
// invokes from other threads, and a socket server it blocks in between.
// Delays are measured on rtc::TimeMillis, so a fake clock drives them.
class Thread {
 public:
  static constexpr int kForever = -1;

  // A thread over a server doing real socket I/O.
  static std::unique_ptr<Thread> CreateWithSocketServer();
  // A thread without sockets.
  static std::unique_ptr<Thread> Create();

  explicit Thread(SocketServer* ss);  // not owned
  explicit Thread(std::unique_ptr<SocketServer> ss);
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Stops the thread; messages still queued are dropped.
  virtual ~Thread();

  static Thread* Current();
  bool IsCurrent() const;

  // Sleeps the calling thread; a fake clock governs the time.
  static bool SleepMs(int millis);

  const std::string& name() const { return name_; }
  // Sets the name before Start; `obj`, when given, is appended as a pointer.
  bool SetName(const std::string& name, const void* obj);

  bool Start();
  // Tells the thread to quit and joins it. Blocking invokes waiting on it are
  // released without having run.
  virtual void Stop();
  // The thread's body; by default the message loop.
  virtual void Run();

  virtual void Quit();
  bool IsQuitting();
  void Restart();
  bool IsRunning();

  SocketServer* socketserver() { return ss_; }
  void WakeUpSocketServer();

  // Runs the message loop for `cms` ms (kForever: until Quit). Returns false
  // when the thread is quitting.
  bool ProcessMessages(int cms);

  void Post(const Location& posted_from, MessageHandler* phandler, uint32_t id = 0,
            MessageData* pdata = nullptr, bool time_sensitive = false);
  void PostDelayed(const Location& posted_from, int delay_ms, MessageHandler* phandler,
                   uint32_t id = 0, MessageData* pdata = nullptr);
  void PostAt(const Location& posted_from, int64_t run_at_ms, MessageHandler* phandler,
              uint32_t id = 0, MessageData* pdata = nullptr);
  // Removes queued messages of `phandler` (nullptr: all) with `id`
  // (MQID_ANY: all), handing them to `removed` when given.
  void Clear(MessageHandler* phandler, uint32_t id = MQID_ANY, MessageList* removed = nullptr);

  // Runs `task` on this thread and waits for it. Returns false, without
  // running it, when the thread is quitting or stops before reaching it.
  bool BlockingCall(const Location& posted_from, std::function<void()> task);

  // Blocking invoke: runs `functor` on this thread and returns its result
  // (a default value when the thread is stopping and it could not run).
  template <class ReturnT, class FunctorT>
  ReturnT Invoke(const Location& posted_from, FunctorT&& functor) {
    if constexpr (std::is_void_v<ReturnT>) {
      BlockingCall(posted_from, [&functor] { functor(); });
    } else {
      std::optional<ReturnT> result;
      BlockingCall(posted_from, [&functor, &result] { result.emplace(functor()); });
      if (result) return std::move(*result);
      return ReturnT();
    }
  }

  template <class FunctorT>
  void PostTask(const Location& posted_from, FunctorT&& functor) {
    Post(posted_from, &task_handler_, 0,
         new TypedMessageData<std::function<void()>>(std::function<void()>(std::forward<FunctorT>(functor))));
  }
  template <class FunctorT>
  void PostDelayedTask(const Location& posted_from, FunctorT&& functor, uint32_t milliseconds) {
    PostDelayed(posted_from, static_cast<int>(milliseconds), &task_handler_, 0,
                new TypedMessageData<std::function<void()>>(std::function<void()>(std::forward<FunctorT>(functor))));
  }

  size_t size();
  bool empty() { return size() == 0u; }

  // Makes this object the calling OS thread's rtc::Thread without starting a
  // new one (tests, and threads made by others).
  bool WrapCurrent();
  void UnwrapCurrent();

  // One blocking invoke in flight (internal).
  struct SendItem;

  // Emitted from the destructor, before the queue goes away.
  sigslot::signal0<> SignalQueueDestroyed;

 protected:
  // For a Run that does its own work instead of the message loop: a
  // fake-clock step then does not wait for this thread's queue.
  void SetNotProcessingMessages() { in_message_loop_ = false; }

  // Blocks until a message is ready (or `cms` passed) and hands it out.
  bool Get(Message* pmsg, int cms_wait, bool process_io = true);
  void Dispatch(Message* pmsg);
  void Join();

 private:
  friend class ThreadManager;

  struct DelayedMessage {
    int64_t run_at_ms;
    uint64_t seq;
    mutable Message msg;
    bool operator<(const DelayedMessage& other) const {
      // std::priority_queue keeps the largest on top: invert.
      if (run_at_ms != other.run_at_ms) return run_at_ms > other.run_at_ms;
      return seq > other.seq;
    }
  };

  // Shared with ThreadManager::ClearHandler, which may outlive this thread
  // while it waits for a dispatch to end.
  struct DispatchState {
    std::mutex mu;
    std::condition_variable cv;
    MessageHandler* handler = nullptr;
  };

  class TaskHandler : public MessageHandler {
   public:
    void OnMessage(Message* msg) override;
  };
  // Runs blocking invokes; they share the queue with posts so that an
  // invoke never overtakes what was posted before it.
  class SendHandler : public MessageHandler {
   public:
    void OnMessage(Message* msg) override;
  };

  void Init();
  void MoveDueMessagesLocked(int64_t now_ms);
  bool IsSendFrom(const Message& m, const std::vector<Thread*>& senders) const;
  bool HasPendingSendsFrom(const std::vector<Thread*>& senders);
  void RunPendingSendsFrom(const std::vector<Thread*>& senders);
  void DropPendingSends();
  void PostMarker(std::function<void()> on_run_or_drop);

  std::string name_;
  SocketServer* ss_ = nullptr;
  std::unique_ptr<SocketServer> own_ss_;

  std::mutex mu_;
  std::deque<Message> messages_;
  std::priority_queue<DelayedMessage> delayed_;
  uint64_t delayed_seq_ = 0;
  bool quitting_ = false;

  std::shared_ptr<DispatchState> dispatch_ = std::make_shared<DispatchState>();
  std::atomic<bool> in_message_loop_{false};
  std::atomic<bool> owned_{false};  // runs on an OS thread it started
  PlatformThread thread_;
  TaskHandler task_handler_;
  SendHandler send_handler_;
  // The thread this one waits on in a blocking invoke; read and written
  // under the process-wide send lock only.
  Thread* waiting_on_ = nullptr;
};

// Wraps the calling OS thread (a test's main thread) for its lifetime.
class AutoThread : public Thread {
 public:
  AutoThread();
  ~AutoThread() override;

 private:
  Thread* old_current_;
};

}  // namespace rtc

#endif  // RTC_BASE_THREAD_H_
