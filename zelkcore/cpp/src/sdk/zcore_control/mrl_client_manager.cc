/*
 * Keeps the clients by id in two maps, the active ones and those parked in bak_clients_.
 * CreateClient fills the first, MoveClientToBak moves an entry to the second, and the lookups
 * search the active map alone. Both destroy calls take a client out of its map before calling its
 * Destroy.
 */
#include "sdk/zcore_control/mrl_client_manager.h"

#include <utility>

#include "rtc_base/logging.h"

namespace zelk {

// Drops the references without calling Destroy on the clients; that is left to DestroyAllClients.
MrlClientManager::~MrlClientManager() {
  ZLOG(LS_INFO) << "~MrlClientManager";
  clients_.clear();
  bak_clients_.clear();
}

rtc::scoped_refptr<MrlClient> MrlClientManager::CreateClient(
    bool is_main, const std::string& client_id, MrlReportStatusManager* report_status_manager,
    rtc::scoped_refptr<MrlActionUtils> action_utils,
    webrtc::VideoFramePreprocessor* video_processor,
    rtc::scoped_refptr<MtrClientManager> mtr_manager, MrlClientObserver* observer,
    rtc::Thread* thread) {
  rtc::scoped_refptr<MrlClient> client =
      MrlClient::Create(thread, client_id, report_status_manager, std::move(action_utils),
                        video_processor, std::move(mtr_manager), observer);
  client->Init();
  // Listed after Init, and an entry already under this id is replaced.
  clients_[client_id] = Entry{client, is_main};
  ZLOG(LS_INFO) << "Create a new MrlClient, current client count:" << clients_.size()
                << ", clientId: " << client_id;
  return client;
}

rtc::scoped_refptr<MrlClient> MrlClientManager::GetClient(const std::string& client_id) const {
  auto it = clients_.find(client_id);
  return it == clients_.end() ? nullptr : it->second.client;
}

// The map is ordered by id, so if several clients are marked main, the one with the lowest id is
// returned.
rtc::scoped_refptr<MrlClient> MrlClientManager::GetMainClient() const {
  for (const auto& [id, entry] : clients_) {
    if (entry.is_main) return entry.client;
  }
  return nullptr;
}

// The is_main mark is not carried over, and the id becomes free for a new active client.
void MrlClientManager::MoveClientToBak(const std::string& client_id) {
  auto it = clients_.find(client_id);
  if (it == clients_.end()) return;
  bak_clients_[client_id] = it->second.client;
  clients_.erase(it);
}

void MrlClientManager::DestroyClient(const std::string& client_id) {
  // The parked client goes first: if an id has both a parked and an active one, the first call
  // destroys the parked one and a second call the active one.
  auto bak = bak_clients_.find(client_id);
  if (bak != bak_clients_.end()) {
    // Out of the map first: the client's last reference may go with it.
    rtc::scoped_refptr<MrlClient> client = bak->second;
    bak_clients_.erase(bak);
    client->Destroy();
    ZLOG(LS_INFO) << "Destroy MrlClient in bak, clientId: " << client_id;
    return;
  }
  auto it = clients_.find(client_id);
  if (it == clients_.end()) return;
  ZLOG(LS_INFO) << "Destroy MrlClient, clientId: " << client_id;
  rtc::scoped_refptr<MrlClient> client = it->second.client;
  clients_.erase(it);
  client->Destroy();
}

void MrlClientManager::DestroyAllClients() {
  // Taken out first: a client's Destroy must not find itself still listed.
  std::map<std::string, Entry> active;
  active.swap(clients_);
  for (auto& [id, entry] : active) entry.client->Destroy();
  std::map<std::string, rtc::scoped_refptr<MrlClient>> parked;
  parked.swap(bak_clients_);
  for (auto& [id, client] : parked) client->Destroy();
}

}  // namespace zelk
