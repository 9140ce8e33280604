#ifndef SDK_ZCORE_CONTROL_MRL_CLIENT_MANAGER_H_
#define SDK_ZCORE_CONTROL_MRL_CLIENT_MANAGER_H_

#include <map>
#include <string>

#include "api/scoped_refptr.h"
#include "sdk/zcore_control/mrl_client.h"

namespace zelk {

// The engine's room-level clients by client id: the active ones, and the
// parked ones whose room is being left and that wait for their exit to be
// reported. Used on the engine's thread only.
class MrlClientManager {
 public:
  MrlClientManager() = default;
  ~MrlClientManager();
  MrlClientManager(const MrlClientManager&) = delete;
  MrlClientManager& operator=(const MrlClientManager&) = delete;

  rtc::scoped_refptr<MrlClient> CreateClient(bool is_main, const std::string& client_id,
                                             MrlReportStatusManager* report_status_manager,
                                             rtc::scoped_refptr<MrlActionUtils> action_utils,
                                             webrtc::VideoFramePreprocessor* video_processor,
                                             rtc::scoped_refptr<MtrClientManager> mtr_manager,
                                             MrlClientObserver* observer, rtc::Thread* thread);
  rtc::scoped_refptr<MrlClient> GetClient(const std::string& client_id) const;
  // The first active client, in client-id order, made for the engine's room.
  rtc::scoped_refptr<MrlClient> GetMainClient() const;
  void MoveClientToBak(const std::string& client_id);
  // A client whose room is being left, waiting for its exit.
  bool IsParked(const std::string& client_id) const {
    return bak_clients_.count(client_id) != 0;
  }
  // A parked client first: the old client of a room switch goes even when
  // a new one of the same id is active.
  void DestroyClient(const std::string& client_id);
  void DestroyAllClients();

  size_t active_count() const { return clients_.size(); }
  size_t parked_count() const { return bak_clients_.size(); }

 private:
  struct Entry {
    rtc::scoped_refptr<MrlClient> client;
    bool is_main = false;
  };
  std::map<std::string, Entry> clients_;
  std::map<std::string, rtc::scoped_refptr<MrlClient>> bak_clients_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_CLIENT_MANAGER_H_
