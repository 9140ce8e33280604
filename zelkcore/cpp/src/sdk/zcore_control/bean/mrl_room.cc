#include "sdk/zcore_control/bean/mrl_room.h"

#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {

rtc::scoped_refptr<MrlRoom> MrlRoom::Create(const std::string& id) {
  return rtc::scoped_refptr<MrlRoom>(new rtc::RefCountedObject<MrlRoom>(id));
}

MrlRoom::MrlRoom(const std::string& id) : id_(id) {}

MrlRoom::~MrlRoom() {
  Clear();
  ZLOG(LS_INFO) << "~MrlRoom" << " id: " << id_;
}

rtc::scoped_refptr<MrlUser> MrlRoom::GetUser(const std::string& user_id) const {
  if (IsLocalUser(user_id)) return local_user_;
  auto it = remote_users_.find(user_id);
  return it == remote_users_.end() ? nullptr : it->second;
}

bool MrlRoom::IsLocalUser(const std::string& user_id) const {
  return local_user_ && local_user_->id() == user_id;
}

void MrlRoom::AddRemoteUser(rtc::scoped_refptr<MrlUser> user, bool is_new) {
  if (!user || !is_new) return;
  remote_users_[user->id()] = std::move(user);
}

void MrlRoom::RemoveUser(const std::string& user_id, bool local) {
  if (local) {
    local_user_ = nullptr;
    return;
  }
  remote_users_.erase(user_id);
}

void MrlRoom::Clear() {
  if (local_user_) local_user_->ClearStreams();
  MrlUserMap users;
  users.swap(remote_users_);
  for (auto& [id, user] : users) user->ClearStreams();
  local_user_ = nullptr;
}

}  // namespace zelk
