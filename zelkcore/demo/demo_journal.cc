/*
 * Keeps named JSON lists that any thread can append to. An entry is stamped with time and thread
 * name and lands in its list under one mutex, which also guards the callback count. Readers get
 * copies, so they can walk a list without holding up the engine's threads.
 */
#include "demo_journal.h"

#include <pthread.h>

namespace zelk {
namespace demo {

int64_t EpochMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string ThreadName() {
  char name[32] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) return "";
  return name;
}

void Journal::Callback(const std::string& name, Json::Value args) {
  Json::Value item(Json::objectValue);
  item["name"] = name;
  item["args"] = std::move(args);
  std::lock_guard<std::mutex> lock(mu_);
  ++callbacks_;
  // Stamped under the lock, so the entries of this list stand in time order unless the wall clock
  // steps back.
  item["t_ms"] = Json::Int64(Now());
  item["thread"] = ThreadName();
  lists_["callbacks"].append(std::move(item));
}

void Journal::Call(const std::string& op, const Json::Value& result, Json::Value args) {
  Json::Value item(Json::objectValue);
  item["op"] = op;
  item["result"] = result;
  item["args"] = std::move(args);
  // The stamp is taken here, after the operation has returned, so a blocking call carries its end
  // time.
  Add("calls", std::move(item));
}

void Journal::Add(const std::string& list, Json::Value item) {
  item["t_ms"] = Json::Int64(Now());
  item["thread"] = ThreadName();
  std::lock_guard<std::mutex> lock(mu_);
  lists_[list].append(std::move(item));
}

int Journal::callbacks() const {
  std::lock_guard<std::mutex> lock(mu_);
  return callbacks_;
}

Json::Value Journal::List(const std::string& list) const {
  std::lock_guard<std::mutex> lock(mu_);
  return lists_.isMember(list) ? lists_[list] : Json::Value(Json::arrayValue);
}

Json::Value Journal::Snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lists_;
}

}  // namespace demo
}  // namespace zelk
