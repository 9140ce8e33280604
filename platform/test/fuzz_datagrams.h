#ifndef TEST_FUZZ_DATAGRAMS_H_
#define TEST_FUZZ_DATAGRAMS_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// Splits a fuzzer's input into datagrams at each 0xFF 0xFF marker and calls
// `fn(data, size)` for each, empty ones included.
template <typename Fn>
void ForEachFuzzDatagram(const uint8_t* data, size_t size, Fn&& fn) {
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    const bool end = i == size || (i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFF);
    if (!end) continue;
    fn(data + start, i - start);
    start = i + 2;
    ++i;
  }
}

}  // namespace webrtc

#endif  // TEST_FUZZ_DATAGRAMS_H_
