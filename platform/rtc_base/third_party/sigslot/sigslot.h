#ifndef RTC_BASE_THIRD_PARTY_SIGSLOT_SIGSLOT_H_
#define RTC_BASE_THIRD_PARTY_SIGSLOT_SIGSLOT_H_

// Signals and slots. A receiver derives from has_slots<>; a signal keeps a
// list of (receiver, member function) and calls them in connection order.
// Connecting, disconnecting, emitting and destroying receivers may happen on
// different threads: a signal holds its lock while it emits, so a receiver
// being destroyed elsewhere waits until the emission has left it. Such a
// receiver calls disconnect_all() first thing in its own destructor: the base
// class disconnects only after the derived part is gone.

#include <algorithm>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace sigslot {

class has_slots_interface;

class _signal_base_interface {
 public:
  virtual void slot_disconnect(has_slots_interface* slot) = 0;
  virtual void slot_duplicate(const has_slots_interface* old_slot, has_slots_interface* new_slot) = 0;

 protected:
  virtual ~_signal_base_interface() = default;
};

class has_slots_interface {
 public:
  virtual void signal_connect(_signal_base_interface* sender) = 0;
  virtual void signal_disconnect(_signal_base_interface* sender) = 0;
  virtual void disconnect_all() = 0;

 protected:
  virtual ~has_slots_interface() = default;
};

// The policy argument is kept for source compatibility; every signal is
// safe across threads.
class multi_threaded_local {};

template <class mt_policy = multi_threaded_local>
class has_slots : public has_slots_interface {
 public:
  has_slots() = default;
  has_slots(const has_slots& other) : has_slots_interface() {
    std::lock_guard<std::mutex> lock(other.mu_);
    for (auto* sender : other.senders_) {
      sender->slot_duplicate(&other, this);
      senders_.insert(sender);
    }
  }
  ~has_slots() override { disconnect_all(); }

  void signal_connect(_signal_base_interface* sender) override {
    std::lock_guard<std::mutex> lock(mu_);
    senders_.insert(sender);
  }
  void signal_disconnect(_signal_base_interface* sender) override {
    std::lock_guard<std::mutex> lock(mu_);
    senders_.erase(sender);
  }
  void disconnect_all() override {
    std::set<_signal_base_interface*> senders;
    {
      std::lock_guard<std::mutex> lock(mu_);
      senders.swap(senders_);
    }
    for (auto* sender : senders) sender->slot_disconnect(this);
  }

 private:
  mutable std::mutex mu_;
  std::set<_signal_base_interface*> senders_;
};

template <class... Args>
class signal_with_thread_policy : public _signal_base_interface {
 public:
  signal_with_thread_policy() = default;
  signal_with_thread_policy(const signal_with_thread_policy&) = delete;
  signal_with_thread_policy& operator=(const signal_with_thread_policy&) = delete;
  ~signal_with_thread_policy() override { disconnect_all(); }

  template <class Dest>
  void connect(Dest* dest, void (Dest::*method)(Args...)) {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Connection c;
    c.id = ++next_id_;
    c.dest = dest;
    c.call = [dest, method](Args... args) { (dest->*method)(args...); };
    c.duplicate = [method](has_slots_interface* to) {
      Dest* d = static_cast<Dest*>(to);
      return std::function<void(Args...)>([d, method](Args... args) { (d->*method)(args...); });
    };
    connections_.push_back(std::move(c));
    dest->signal_connect(this);
  }

  void disconnect(has_slots_interface* dest) {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (remove(dest)) dest->signal_disconnect(this);
  }

  void disconnect_all() {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    std::set<has_slots_interface*> dests;
    for (auto& c : connections_) dests.insert(c.dest);
    connections_.clear();
    for (auto* d : dests) d->signal_disconnect(this);
  }

  bool is_empty() const {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return connections_.empty();
  }

  void emit(Args... args) {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // A slot may connect or disconnect while we iterate: walk a snapshot of
    // the ids and skip any connection that is gone by the time we reach it.
    std::vector<unsigned long> ids;
    ids.reserve(connections_.size());
    for (auto& c : connections_) ids.push_back(c.id);
    for (unsigned long id : ids) {
      auto it = std::find_if(connections_.begin(), connections_.end(),
                             [id](const Connection& c) { return c.id == id; });
      if (it == connections_.end()) continue;
      auto call = it->call;
      call(args...);
    }
  }
  void operator()(Args... args) { emit(args...); }

  void slot_disconnect(has_slots_interface* slot) override {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    remove(slot);
  }
  void slot_duplicate(const has_slots_interface* old_slot, has_slots_interface* new_slot) override {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    std::list<Connection> added;
    for (auto& c : connections_) {
      if (c.dest != old_slot) continue;
      Connection n;
      n.id = ++next_id_;
      n.dest = new_slot;
      n.call = c.duplicate(new_slot);
      n.duplicate = c.duplicate;
      added.push_back(std::move(n));
    }
    connections_.splice(connections_.end(), added);
  }

 private:
  struct Connection {
    unsigned long id = 0;
    has_slots_interface* dest = nullptr;
    std::function<void(Args...)> call;
    std::function<std::function<void(Args...)>(has_slots_interface*)> duplicate;
  };

  bool remove(has_slots_interface* dest) {
    bool found = false;
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (it->dest == dest) {
        it = connections_.erase(it);
        found = true;
      } else {
        ++it;
      }
    }
    return found;
  }

  mutable std::recursive_mutex mu_;
  std::list<Connection> connections_;
  unsigned long next_id_ = 0;
};

template <class mt_policy = multi_threaded_local>
using signal0 = signal_with_thread_policy<>;
template <class A1, class mt_policy = multi_threaded_local>
using signal1 = signal_with_thread_policy<A1>;
template <class A1, class A2, class mt_policy = multi_threaded_local>
using signal2 = signal_with_thread_policy<A1, A2>;
template <class A1, class A2, class A3, class mt_policy = multi_threaded_local>
using signal3 = signal_with_thread_policy<A1, A2, A3>;
template <class A1, class A2, class A3, class A4, class mt_policy = multi_threaded_local>
using signal4 = signal_with_thread_policy<A1, A2, A3, A4>;
template <class A1, class A2, class A3, class A4, class A5, class mt_policy = multi_threaded_local>
using signal5 = signal_with_thread_policy<A1, A2, A3, A4, A5>;

}  // namespace sigslot

#endif  // RTC_BASE_THIRD_PARTY_SIGSLOT_SIGSLOT_H_
