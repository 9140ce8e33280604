#ifndef RTC_BASE_LARGE_ALLOCATION_COUNTER_H_
#define RTC_BASE_LARGE_ALLOCATION_COUNTER_H_

// For tests: counts the heap blocks of at least `min_size` bytes allocated
// by any thread while a counter lives. It rides on the sanitizers' allocator
// hooks, so available() is false in a build without ASan or TSan.

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RTC_HAVE_ALLOCATOR_HOOKS 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
#endif

namespace rtc {

class LargeAllocationCounter {
 public:
  explicit LargeAllocationCounter(size_t min_size) {
    Install();
    count_.store(0);
    min_size_.store(min_size);
  }
  ~LargeAllocationCounter() { min_size_.store(SIZE_MAX); }
  LargeAllocationCounter(const LargeAllocationCounter&) = delete;
  LargeAllocationCounter& operator=(const LargeAllocationCounter&) = delete;

  static bool available() {
#ifdef RTC_HAVE_ALLOCATOR_HOOKS
    return true;
#else
    return false;
#endif
  }
  int count() const { return count_.load(); }

 private:
  static void OnMalloc(const volatile void*, size_t size) {
    if (size >= min_size_.load(std::memory_order_relaxed)) count_.fetch_add(1);
  }
  static void OnFree(const volatile void*) {}
  // Hooks cannot be removed: installed once, they count only while armed.
  static void Install() {
#ifdef RTC_HAVE_ALLOCATOR_HOOKS
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
    (void)installed;
#endif
  }

  static inline std::atomic<size_t> min_size_{SIZE_MAX};
  static inline std::atomic<int> count_{0};
};

}  // namespace rtc

#endif  // RTC_BASE_LARGE_ALLOCATION_COUNTER_H_
