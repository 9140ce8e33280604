#include "rtc_base/named_observer_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace webrtc {
namespace {

struct Switch {
  std::atomic<int> calls{0};
  std::atomic<bool> alive{true};
  void Call() {
    // A call on a destroyed object would read a cleared flag (or trip ASan).
    EXPECT_TRUE(alive.load());
    ++calls;
  }
};
struct OtherSwitch {
  int value = 0;
};

TEST(ObjectRegistryTest, BasicOperations) {
  int a = 0, b = 0;
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* name;
    void* expected;
  } cases[] = {
      {"never registered", [] {}, "videoSwitch1", nullptr},
      {"registered", [&] { ObjectRegistry::Register("videoSwitch1", &a); }, "videoSwitch1", &a},
      {"second registration wins", [&] { ObjectRegistry::Register("videoSwitch1", &b); },
       "videoSwitch1", &b},
      {"other name untouched", [] {}, "simulcastSwitch1", nullptr},
      {"unregistered", [] { ObjectRegistry::Unregister("videoSwitch1"); }, "videoSwitch1",
       nullptr},
      {"unregister absent is harmless", [] { ObjectRegistry::Unregister("videoSwitch1"); },
       "videoSwitch1", nullptr},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_EQ(c.expected, ObjectRegistry::Find(c.name)) << c.what;
  }
  EXPECT_FALSE(ObjectRegistry::FindAndCall("videoSwitch1", [](void*) { ADD_FAILURE(); }));
}

TEST(ObjectRegistryTest, TypedLookupRejectsOtherType) {
  Switch s;
  ObjectRegistry::RegisterTyped<Switch>("videoSwitch7", &s);
  EXPECT_FALSE(ObjectRegistry::FindAndCallTyped<OtherSwitch>(
      "videoSwitch7", [](OtherSwitch*) { ADD_FAILURE(); }));
  EXPECT_TRUE(
      ObjectRegistry::FindAndCallTyped<Switch>("videoSwitch7", [](Switch* sw) { sw->Call(); }));
  EXPECT_EQ(1, s.calls.load());
  ObjectRegistry::Unregister("videoSwitch7");
  EXPECT_FALSE(
      ObjectRegistry::FindAndCallTyped<Switch>("videoSwitch7", [](Switch*) { ADD_FAILURE(); }));
}

TEST(ObjectRegistryTest, CallbackMayUnregisterItself) {
  Switch s;
  ObjectRegistry::Register("videoSwitch9", &s);
  EXPECT_TRUE(ObjectRegistry::FindAndCall("videoSwitch9", [](void* o) {
    static_cast<Switch*>(o)->Call();
    ObjectRegistry::Unregister("videoSwitch9");
  }));
  EXPECT_EQ(nullptr, ObjectRegistry::Find("videoSwitch9"));
}

// Owners register, unregister and destroy their switches while other threads
// find and call them. An object is destroyed only after Unregister returned,
// so no call may ever reach a destroyed one.
TEST(ObjectRegistryTest, ConcurrentRegisterUnregisterAndCall) {
  constexpr int kOwners = 3;
  constexpr int kCallers = 3;
  constexpr int kRounds = 2000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};

  std::vector<std::thread> threads;
  for (int o = 0; o < kOwners; ++o) {
    threads.emplace_back([o, &deadline] {
      const std::string name = "simulcastSwitch" + std::to_string(1000 + o);
      for (int i = 0; i < kRounds && std::chrono::steady_clock::now() < deadline; ++i) {
        auto sw = std::make_unique<Switch>();
        ObjectRegistry::RegisterTyped<Switch>(name, sw.get());
        if (i % 2) ObjectRegistry::RegisterTyped<Switch>(name, sw.get());  // re-register
        ObjectRegistry::Unregister(name);
        sw->alive = false;
        sw.reset();
      }
    });
  }
  for (int c = 0; c < kCallers; ++c) {
    threads.emplace_back([&stop, &calls, &deadline] {
      for (int i = 0; !stop && std::chrono::steady_clock::now() < deadline && i < 10000000; ++i) {
        const std::string name = "simulcastSwitch" + std::to_string(1000 + i % kOwners);
        if (ObjectRegistry::FindAndCallTyped<Switch>(name, [](Switch* sw) { sw->Call(); })) {
          ++calls;
        }
      }
    });
  }
  for (int o = 0; o < kOwners; ++o) threads[o].join();
  stop = true;
  for (size_t t = kOwners; t < threads.size(); ++t) threads[t].join();
  for (int o = 0; o < kOwners; ++o) {
    EXPECT_EQ(nullptr, ObjectRegistry::Find("simulcastSwitch" + std::to_string(1000 + o)));
  }
  RecordProperty("calls", calls.load());
}

}  // namespace
}  // namespace webrtc
