#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_ROOM_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_ROOM_H_

#include <map>
#include <string>

#include "api/scoped_refptr.h"
#include "rtc_base/ref_count.h"
#include "sdk/zcore_control/bean/mrl_user.h"

namespace zelk {

using MrlUserMap = std::map<std::string, rtc::scoped_refptr<MrlUser>>;

// A room: its key, the local user and the remote users by id.
class MrlRoom : public rtc::RefCountInterface {
 public:
  static rtc::scoped_refptr<MrlRoom> Create(const std::string& id);

  const std::string& id() const { return id_; }

  // The local user when `user_id` is its id, else the remote user.
  rtc::scoped_refptr<MrlUser> GetUser(const std::string& user_id) const;
  bool IsLocalUser(const std::string& user_id) const;
  rtc::scoped_refptr<MrlUser> local_user() const { return local_user_; }
  void SetLocalUser(rtc::scoped_refptr<MrlUser> user) { local_user_ = std::move(user); }

  // Stores `user` when `is_new`; a known user stays where it is.
  void AddRemoteUser(rtc::scoped_refptr<MrlUser> user, bool is_new);
  void RemoveUser(const std::string& user_id, bool local);
  // Closes every user's streams and forgets all users.
  void Clear();
  MrlUserMap RemoteUsers() const { return remote_users_; }

 protected:
  explicit MrlRoom(const std::string& id);
  ~MrlRoom() override;

 private:
  const std::string id_;
  rtc::scoped_refptr<MrlUser> local_user_;
  MrlUserMap remote_users_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_ROOM_H_
