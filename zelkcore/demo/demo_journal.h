#ifndef ZELKCORE_DEMO_DEMO_JOURNAL_H_
#define ZELKCORE_DEMO_DEMO_JOURNAL_H_

// What one side of the demo saw, in order: every engine call with its
// result, every callback with the thread it came on, statistics and
// messages. Any thread may add; the summary is written from a copy.
#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace zelk {
namespace demo {

// Milliseconds of the wall clock, the one both sides share.
int64_t EpochMs();
// The name of the calling thread ("" when it has none).
std::string ThreadName();

class Journal {
 public:
  explicit Journal(int64_t start_epoch_ms) : start_epoch_ms_(start_epoch_ms) {}

  int64_t Now() const { return EpochMs() - start_epoch_ms_; }
  int64_t start_epoch_ms() const { return start_epoch_ms_; }

  // One callback of the engine, named as the interface names it.
  void Callback(const std::string& name, Json::Value args = Json::Value(Json::objectValue));
  // One operation of the engine and what it returned.
  void Call(const std::string& op, const Json::Value& result,
            Json::Value args = Json::Value(Json::objectValue));
  // Appends `item` (stamped with time and thread) to the list `list`.
  void Add(const std::string& list, Json::Value item);

  int callbacks() const;
  // A copy of list `list`.
  Json::Value List(const std::string& list) const;
  Json::Value Snapshot() const;

 private:
  const int64_t start_epoch_ms_;
  mutable std::mutex mu_;
  Json::Value lists_{Json::objectValue};
  int callbacks_ = 0;
};

}  // namespace demo
}  // namespace zelk

#endif  // ZELKCORE_DEMO_DEMO_JOURNAL_H_
