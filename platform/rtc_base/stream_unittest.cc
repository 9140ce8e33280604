#include "rtc_base/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace rtc {
namespace {

// Takes at most `per_write` bytes a call and blocks once `capacity` is used.
class LimitedStream : public StreamInterface {
 public:
  LimitedStream(size_t per_write, size_t capacity) : per_write_(per_write), capacity_(capacity) {}

  StreamState GetState() const override { return SS_OPEN; }
  StreamResult Read(void*, size_t, size_t*, int*) override { return SR_EOS; }
  StreamResult Write(const void* data, size_t len, size_t* written, int* error) override {
    if (fail_) {
      if (error) *error = 5;
      return SR_ERROR;
    }
    size_t room = capacity_ - taken_.size();
    if (room == 0) return SR_BLOCK;
    size_t n = std::min({len, per_write_, room});
    taken_.append(static_cast<const char*>(data), n);
    if (written) *written = n;
    return SR_SUCCESS;
  }
  void Close() override {}

  std::string taken_;
  bool fail_ = false;

 private:
  size_t per_write_;
  size_t capacity_;
};

TEST(StreamTest, ValuesAreThoseCallersCompareWith) {
  EXPECT_EQ(SS_CLOSED, 0);
  EXPECT_EQ(SS_OPENING, 1);
  EXPECT_EQ(SS_OPEN, 2);
  EXPECT_EQ(SR_ERROR, 0);
  EXPECT_EQ(SR_SUCCESS, 1);
  EXPECT_EQ(SR_BLOCK, 2);
  EXPECT_EQ(SR_EOS, 3);
  EXPECT_EQ(SE_OPEN | SE_READ | SE_WRITE | SE_CLOSE, 15);
}

TEST(StreamTest, WriteAllLoopsOverPartialWrites) {
  struct Case {
    size_t per_write;
    size_t capacity;
    StreamResult want;
    size_t want_written;
  };
  const std::string data(100, 'a');
  for (const Case& c : {Case{7, 1000, SR_SUCCESS, 100}, Case{100, 1000, SR_SUCCESS, 100},
                        Case{7, 30, SR_BLOCK, 30}, Case{0, 1000, SR_BLOCK, 0}}) {
    LimitedStream s(c.per_write, c.capacity);
    size_t written = 999;
    EXPECT_EQ(s.WriteAll(data.data(), data.size(), &written, nullptr), c.want);
    EXPECT_EQ(written, c.want_written);
    EXPECT_EQ(s.taken_, data.substr(0, c.want_written));
  }
}

TEST(StreamTest, WriteAllPassesErrorsOn) {
  LimitedStream s(10, 100);
  s.fail_ = true;
  int error = 0;
  size_t written = 9;
  EXPECT_EQ(s.WriteAll("abc", 3, &written, &error), SR_ERROR);
  EXPECT_EQ(error, 5);
  EXPECT_EQ(written, 0u);
}

TEST(StreamTest, SignalEventCarriesStreamEventsAndError) {
  struct Listener : public sigslot::has_slots<> {
    StreamInterface* stream = nullptr;
    int events = 0;
    int error = -1;
    void OnEvent(StreamInterface* s, int e, int err) {
      stream = s;
      events = e;
      error = err;
    }
  } listener;
  LimitedStream s(1, 1);
  s.SignalEvent.connect(&listener, &Listener::OnEvent);
  s.SignalEvent(&s, SE_READ | SE_CLOSE, 104);
  EXPECT_EQ(listener.stream, &s);
  EXPECT_EQ(listener.events, SE_READ | SE_CLOSE);
  EXPECT_EQ(listener.error, 104);
}

}  // namespace
}  // namespace rtc
