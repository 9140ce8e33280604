#include "rtc_base/named_observer_registry.h"

#include <map>
#include <memory>
#include <mutex>

namespace webrtc {
namespace {

// An entry is shared between the map and the callers in flight. Its own
// (recursive) mutex is held during a call, so the remover waits for the call
// and a callback may still unregister its own name on the same thread.
struct Entry {
  Entry(void* o, std::type_index t) : object(o), type(t) {}
  std::recursive_mutex call_mu;
  void* object;  // Guarded by call_mu once the entry is shared.
  std::type_index type;
};

struct Table {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<Entry>> entries;
};

// Lives for the whole process; never destroyed so late users stay safe.
Table& GetTable() {
  static Table* table = new Table();
  return *table;
}

// Marks a removed entry dead; waits for a call on another thread.
void Retire(const std::shared_ptr<Entry>& entry) {
  if (!entry) return;
  std::lock_guard<std::recursive_mutex> lock(entry->call_mu);
  entry->object = nullptr;
}

std::shared_ptr<Entry> Lookup(const std::string& name) {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mu);
  auto it = table.entries.find(name);
  return it == table.entries.end() ? nullptr : it->second;
}

bool CallEntry(const std::shared_ptr<Entry>& entry, const std::type_index* type,
               const std::function<void(void*)>& fn) {
  if (!entry) return false;
  std::lock_guard<std::recursive_mutex> lock(entry->call_mu);
  if (!entry->object) return false;
  if (type && entry->type != *type) return false;
  fn(entry->object);
  return true;
}

}  // namespace

void ObjectRegistry::RegisterWithType(const std::string& name, void* object,
                                      std::type_index type) {
  auto entry = std::make_shared<Entry>(object, type);
  std::shared_ptr<Entry> old;
  {
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mu);
    auto it = table.entries.find(name);
    if (it != table.entries.end()) {
      old = std::move(it->second);
      table.entries.erase(it);
    }
    table.entries.emplace(name, std::move(entry));
  }
  // Outside the table lock: a slow call must not stall unrelated look-ups.
  Retire(old);
}

void ObjectRegistry::Register(const std::string& name, void* object) {
  RegisterWithType(name, object, std::type_index(typeid(void)));
}

void ObjectRegistry::Unregister(const std::string& name) {
  std::shared_ptr<Entry> old;
  {
    Table& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mu);
    auto it = table.entries.find(name);
    if (it == table.entries.end()) return;
    old = std::move(it->second);
    table.entries.erase(it);
  }
  Retire(old);
}

void* ObjectRegistry::Find(const std::string& name) {
  std::shared_ptr<Entry> entry = Lookup(name);
  if (!entry) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(entry->call_mu);
  return entry->object;
}

bool ObjectRegistry::FindAndCall(const std::string& name, const std::function<void(void*)>& fn) {
  return CallEntry(Lookup(name), nullptr, fn);
}

bool ObjectRegistry::FindAndCallWithType(const std::string& name, std::type_index type,
                                         const std::function<void(void*)>& fn) {
  return CallEntry(Lookup(name), &type, fn);
}

size_t ObjectRegistry::Size() {
  Table& table = GetTable();
  std::lock_guard<std::mutex> lock(table.mu);
  return table.entries.size();
}

}  // namespace webrtc
