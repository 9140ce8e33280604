#ifndef RTC_BASE_NAMED_OBSERVER_REGISTRY_H_
#define RTC_BASE_NAMED_OBSERVER_REGISTRY_H_

#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace webrtc {

// One process-wide table from a name ("videoSwitch" + SSRC, ...) to an object
// of the peer-connection layer, so that code deep in the media engine can
// reach it. The registry never owns the objects.
//
// Calls through FindAndCall run while the entry is pinned: Unregister (and
// Register over the same name) waits for a call in flight on another thread,
// so once Unregister has returned the object may be destroyed safely. A
// callback may unregister its own name, but must not unregister a name whose
// object may be calling back into it from another thread.
class ObjectRegistry {
 public:
  // Replaces an entry of the same name.
  static void Register(const std::string& name, void* object);
  // No effect when the name is absent. Returns after any call into the
  // removed object on another thread has finished.
  static void Unregister(const std::string& name);
  // The registered object or null. The pointer is only safe while the
  // caller otherwise knows the object is alive; prefer FindAndCall.
  static void* Find(const std::string& name);
  // Calls `fn` with the object while it cannot be unregistered; false (and
  // no call) when the name is absent.
  static bool FindAndCall(const std::string& name, const std::function<void(void*)>& fn);

  // Typed forms: a look-up under a type other than the registered one finds
  // nothing, so the two kinds of switch can never be confused.
  template <typename T>
  static void RegisterTyped(const std::string& name, T* object) {
    RegisterWithType(name, object, std::type_index(typeid(T)));
  }
  template <typename T>
  static bool FindAndCallTyped(const std::string& name, const std::function<void(T*)>& fn) {
    return FindAndCallWithType(name, std::type_index(typeid(T)),
                               [&fn](void* object) { fn(static_cast<T*>(object)); });
  }

  // Number of entries (for tests and diagnostics).
  static size_t Size();

 private:
  static void RegisterWithType(const std::string& name, void* object, std::type_index type);
  static bool FindAndCallWithType(const std::string& name, std::type_index type,
                                  const std::function<void(void*)>& fn);
};

}  // namespace webrtc

#endif  // RTC_BASE_NAMED_OBSERVER_REGISTRY_H_
