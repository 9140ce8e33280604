#include "rtc_base/third_party/sigslot/sigslot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sigslot {
namespace {

class Receiver : public has_slots<> {
 public:
  void OnValue(int v) { values.push_back(v); }
  void OnPair(int a, const std::string& b) { pairs.push_back(std::to_string(a) + b); }
  std::vector<int> values;
  std::vector<std::string> pairs;
};

TEST(SigslotTest, EmitsToConnectedReceiversInOrder) {
  signal1<int> sig;
  Receiver a, b;
  sig.connect(&a, &Receiver::OnValue);
  sig.connect(&b, &Receiver::OnValue);
  sig(5);
  sig.emit(6);
  EXPECT_EQ(a.values, (std::vector<int>{5, 6}));
  EXPECT_EQ(b.values, (std::vector<int>{5, 6}));
  sig.disconnect(&a);
  sig(7);
  EXPECT_EQ(a.values.size(), 2u);
  EXPECT_EQ(b.values.size(), 3u);
}

TEST(SigslotTest, DestroyedReceiverIsDisconnected) {
  signal2<int, const std::string&> sig;
  {
    Receiver r;
    sig.connect(&r, &Receiver::OnPair);
    sig(1, "x");
    EXPECT_EQ(r.pairs, (std::vector<std::string>{"1x"}));
  }
  EXPECT_TRUE(sig.is_empty());
  sig(2, "y");  // must not reach the destroyed receiver
}

class SelfDisconnecting : public has_slots<> {
 public:
  explicit SelfDisconnecting(signal0<>* sig) : sig_(sig) {}
  void OnFire() {
    ++calls;
    sig_->disconnect(this);
  }
  signal0<>* sig_;
  int calls = 0;
};

TEST(SigslotTest, SlotMayDisconnectItselfDuringEmit) {
  signal0<> sig;
  SelfDisconnecting r(&sig);
  sig.connect(&r, &SelfDisconnecting::OnFire);
  sig();
  sig();
  EXPECT_EQ(r.calls, 1);
}

TEST(SigslotTest, SignalDestroyedBeforeReceiver) {
  Receiver r;
  {
    signal1<int> sig;
    sig.connect(&r, &Receiver::OnValue);
  }
  // The receiver's destructor must not touch the destroyed signal.
}

class Counter : public has_slots<> {
 public:
  // Disconnects before its own members go, as a receiver destroyed while
  // another thread emits must.
  ~Counter() override { disconnect_all(); }
  void OnTick() { ++count; }
  std::atomic<int> count{0};
};

TEST(SigslotTest, ReceiversComeAndGoWhileAnotherThreadEmits) {
  signal0<> sig;
  std::atomic<bool> stop{false};
  std::thread emitter([&] {
    for (int i = 0; i < 20000 && !stop; ++i) sig();
  });
  for (int i = 0; i < 500; ++i) {
    auto c = std::make_unique<Counter>();
    sig.connect(c.get(), &Counter::OnTick);
  }  // each receiver is destroyed while the emitter runs
  stop = true;
  emitter.join();
  EXPECT_TRUE(sig.is_empty());
}

}  // namespace
}  // namespace sigslot
